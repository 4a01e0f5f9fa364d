#pragma once
// The house advert service: instead of an advert network, a full-screen advert for one of our
// own promoted games, which the game passes in (its cross-promotion list). A countdown runs on
// game time; a rewarded advert is reported complete only when its countdown ran out; the close
// button ends either kind at any time.

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/adverts/AdvertService.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Texture.h"
#include "platform/services/HttpTransport.h"
#include "platform/services/RemoteSettingsClient.h"  // WebDownloads

namespace rl::adverts {

struct PromotedGame {
  std::string iconUrl, gameUrl, packName;
  int weight = 0;
};

// "com.example.darts_pro" reads "Darts Pro".
std::string displayName(const std::string& packName);

struct HouseAdvertOptions {
  // The games to promote, asked for whenever readiness or a show needs them; entries without a
  // store link are left out. Empty: none, so no advert is ever ready.
  std::function<std::vector<PromotedGame>()> games;
  services::HttpOptions http;  // for the icons' downloads
  int layer = 5;               // drawn by the overlay camera
  float halfHeight = 3.6f;     // the overlay camera's half height
  int sortingOrder = 200;      // above every screen
  double rewardedSeconds = 15;
  double interstitialSeconds = 5;
  unsigned seed = 1;  // the weighted choice of a game
  // Paints the rounded panels and buttons (the game's own art); empty: flat colour.
  std::function<engine::TexturePtr(int w, int h, int radius, Color top, Color bottom)> paint;
  std::function<void(const std::string& url)> openLink;  // the advert's "Get it"
};

class HouseAdvertView;

class HouseAdvertService : public AdvertService {
 public:
  HouseAdvertService(engine::Engine& engine, HouseAdvertOptions options);
  ~HouseAdvertService() override;

  // Starts the icon downloads of games not seen before.
  void load() override;
  bool isRewardedReady() const override { return !games().empty() && !isShowing(); }
  bool isInterstitialReady() const override { return !games().empty() && !isShowing(); }
  bool isShowing() const override;
  void showRewarded() override { show(true); }
  void showInterstitial() override { show(false); }

  // The games on offer now: the fixed list when one was set, else the options' source.
  std::vector<PromotedGame> games() const;
  // A fixed list in place of the source: a preview picture without settings.
  void setGamesForPreview(std::vector<PromotedGame> games) { fixed_ = std::move(games); }

 private:
  friend class HouseAdvertView;
  void show(bool rewarded);
  void completed();
  PromotedGame pick(const std::vector<PromotedGame>& games);

  engine::Engine& engine_;
  HouseAdvertOptions options_;
  std::unique_ptr<services::HttpTransport> http_;
  std::unique_ptr<services::WebDownloads> downloads_;
  engine::Engine::PumpId pump_ = 0;
  std::optional<std::vector<PromotedGame>> fixed_;
  std::map<std::string, engine::TexturePtr> icons_;
  std::mt19937 rng_;
  engine::Ref<HouseAdvertView> view_;
};

}  // namespace rl::adverts
