#pragma once
// The house advert service: instead of an advert network, a full-screen advert for one of our
// own promoted games (the "RecommendGame" remote settings). A countdown runs on game time; a
// rewarded advert is reported complete only when its countdown ran out; the close button ends
// either kind at any time.

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/adverts/AdvertService.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Texture.h"
#include "platform/services/HttpTransport.h"
#include "platform/services/RemoteSettingsClient.h"

namespace rl::adverts {

struct PromotedGame {
  std::string iconUrl, gameUrl, packName;
  int weight = 0;
};

// "Android"."GameData" of the entry's JSON text; entries without a store link are left out.
std::vector<PromotedGame> parsePromotedGames(const std::string& recommendGameJson);
// "com.example.darts_pro" reads "Darts Pro".
std::string displayName(const std::string& packName);

struct HouseAdvertOptions {
  std::string settingsBase;  // the remote-settings service, e.g. http://host:port
  services::HttpOptions http;
  int layer = 5;              // drawn by the overlay camera
  float halfHeight = 3.6f;    // the overlay camera's half height
  int sortingOrder = 200;     // above every screen
  double rewardedSeconds = 15;
  double interstitialSeconds = 5;
  unsigned seed = 1;          // the weighted choice of a game
  // Paints the rounded panels and buttons (the game's own art); empty: flat colour.
  std::function<engine::TexturePtr(int w, int h, int radius, Color top, Color bottom)> paint;
  std::function<void(const std::string& url)> openLink;   // the advert's "Get it"
  // The remote settings as they arrived from the service (other entries are read there too).
  std::function<void(const services::RemoteSettingsClient&)> onSettings;
};

class HouseAdvertView;

class HouseAdvertService : public AdvertService {
 public:
  HouseAdvertService(engine::Engine& engine, HouseAdvertOptions options);
  ~HouseAdvertService() override;

  void load() override;
  bool isRewardedReady() const override { return !games_.empty() && !isShowing(); }
  bool isInterstitialReady() const override { return !games_.empty() && !isShowing(); }
  bool isShowing() const override;
  void showRewarded() override { show(true); }
  void showInterstitial() override { show(false); }

  const std::vector<PromotedGame>& games() const { return games_; }
  // Games known without a fetch: a preview picture, or a build that ships its own list.
  void setGamesForPreview(std::vector<PromotedGame> games) { games_ = std::move(games); }

 private:
  friend class HouseAdvertView;
  void show(bool rewarded);
  void completed();
  const PromotedGame& pick();

  engine::Engine& engine_;
  HouseAdvertOptions options_;
  std::unique_ptr<services::HttpTransport> http_;
  std::unique_ptr<services::RemoteSettingsClient> settings_;
  std::unique_ptr<services::WebDownloads> downloads_;
  engine::Engine::PumpId pump_ = 0;
  bool fetching_ = false;
  std::vector<PromotedGame> games_;
  std::map<std::string, engine::TexturePtr> icons_;
  std::mt19937 rng_;
  engine::Ref<HouseAdvertView> view_;
};

}  // namespace rl::adverts
