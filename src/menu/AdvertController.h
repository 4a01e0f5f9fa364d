#pragma once
// Adverts and free coins on the menu: the advert service for any scene to reach, the rewarded
// advert that pays rewardForVideoAd when watched to the end, the interstitials, and the
// one-time free-coin gift of the remote settings.

#include <functional>
#include <memory>

#include "platform/adverts/AdvertService.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"

namespace rl::menu {

// The remote settings' gift, as the settings controller will hold them; until it lands the
// house advert service's fetch fills them in.
struct FreeCoinSettings {
  bool IsOpenFreeCoin = false;
  int FreeCoin = 0;
};
FreeCoinSettings& freeCoinSettings();

class AdvertController : public engine::Component {
 public:
  static AdvertController* instance;
  // Makes the service when a menu starts; a test installs its own. Empty: the house service.
  static std::function<std::unique_ptr<adverts::AdvertService>(engine::Engine&)>& serviceFactory();

  void awake() override;
  void start() override;
  void onDestroy() override;

  void ShowInterstitialAd();
  void ShowRewardedVideoAd();
  void HandleShowResult(const std::string& network, const std::string& placement);
  adverts::AdvertService* service() const { return service_.get(); }

 private:
  std::unique_ptr<adverts::AdvertService> service_;
  int listener_ = 0;
};

// The menu's handlers: the free-coins button and the store's interstitial.
void ShowRewardedAd();
void showAdStore();

// "Invite Friend\nand get 50 coins".
std::string inviteRewardText();

}  // namespace rl::menu
