#pragma once
// The advert service as the game sees it, shaped like an advert SDK: load, ask whether an
// advert is ready, show one; a rewarded advert that ran to its end is reported to listeners.
// Skipped or closed adverts report nothing. Everything runs on the main loop.

#include <functional>
#include <map>
#include <string>

namespace rl::adverts {

class AdvertService {
 public:
  using Completed = std::function<void(const std::string& network, const std::string& placement)>;

  virtual ~AdvertService() = default;
  virtual void load() = 0;
  virtual bool isRewardedReady() const = 0;
  virtual bool isInterstitialReady() const = 0;
  virtual bool isShowing() const = 0;
  // Both do nothing when no advert is ready.
  virtual void showRewarded() = 0;
  virtual void showInterstitial() = 0;

  int addRewardedListener(Completed fn);
  void removeRewardedListener(int id);

 protected:
  void reportRewardedCompleted(const std::string& network, const std::string& placement);

 private:
  std::map<int, Completed> listeners_;
  int nextId_ = 1;
};

// Shows nothing; a test decides what is ready and how a shown advert ends.
class NullAdvertService : public AdvertService {
 public:
  bool ready = true;
  int rewardedShown = 0, interstitialsShown = 0;

  void load() override {}
  bool isRewardedReady() const override { return ready && !showing_; }
  bool isInterstitialReady() const override { return ready && !showing_; }
  bool isShowing() const override { return showing_; }
  void showRewarded() override;
  void showInterstitial() override;
  // The advert on screen ends: watched to the end, or skipped.
  void finish(bool watched);

 private:
  bool showing_ = false, rewarded_ = false;
};

}  // namespace rl::adverts
