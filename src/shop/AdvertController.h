#pragma once
// Adverts and free coins: the advert service for any scene to reach (it lives as long as the
// engine, created with the first menu), the rewarded advert that pays rewardForVideoAd when
// watched to the end while a menu is loaded, the interstitials, and the one-time free-coin gift
// of the remote settings.

#include <functional>
#include <memory>

#include "platform/adverts/AdvertService.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"

namespace rl::menu {

class AdvertController : public engine::Component {
 public:
  static AdvertController* instance;
  // Makes the service; a test installs its own. Empty: the house service.
  static std::function<std::unique_ptr<adverts::AdvertService>(engine::Engine&)>& serviceFactory();

  void awake() override;
  void onDestroy() override;

  void ShowInterstitialAd();
  void ShowRewardedVideoAd();
  void HandleShowResult(const std::string& network, const std::string& placement);
  adverts::AdvertService* service() const { return service_.get(); }

 private:
  std::unique_ptr<adverts::AdvertService> service_;
};

// The menu's part: at its creation the free-coin gift (GameConfigManager's "FreeCoin" values,
// once per installation) and the completion listener, removed again with the menu.
class MenuAdverts : public engine::Component {
 public:
  void awake() override;
  void onDestroy() override;

 private:
  int listener_ = 0;
};

// Pays GameConfigManager's gift when it is switched on and this installation never had it.
void grantFreeCoinGift();

// The menu's handlers: the free-coins button and the store's interstitial.
void ShowRewardedAd();
void showAdStore();

// The switches of the interstitials at the end of a frame and on leaving a game for the
// menu; the catalogue's values unless a test turns them on.
struct InterstitialSwitches {
  bool onGameOver;
  bool onLeaveGame;
};
InterstitialSwitches& interstitialSwitches();
// The interstitials of the end-of-frame screen and of leaving a game, behind their switches.
void interstitialOnGameOver();
void interstitialOnLeaveGame();

// "Invite Friend\nand get 50 coins".
std::string inviteRewardText();

}  // namespace rl::menu
