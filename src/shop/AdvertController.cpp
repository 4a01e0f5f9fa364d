/*
 * Keeps one advert service alive behind AdvertController::instance and connects it to the menu,
 * the shop and the end of a game. Show requests go through free functions that do nothing when
 * there is no controller or no advert ready. Coins take the other way: the service calls the
 * listener that MenuAdverts registered, which passes the result to HandleShowResult and on to the
 * account session. The controller therefore has to exist before MenuAdverts awakes, or no listener
 * is registered.
 */
#include "shop/AdvertController.h"

#include "accounts/AccountSession.h"
#include "accounts/AccountsEnvironment.h"
#include "config/GameConfigManager.h"
#include "platform/adverts/HouseAdvertService.h"
#include "platform/device/Preferences.h"
#include "platform/device/SystemShell.h"
#include "state/GameSession.h"
#include "state/StaticStrings.h"
#include "ui/UiArt.h"

namespace rl::menu {

AdvertController* AdvertController::instance = nullptr;

namespace {

// The cross-promotion list of the remote settings, as the house advert's games.
std::vector<adverts::PromotedGame> promotedGames() {
  std::vector<adverts::PromotedGame> out;
  // Without a settings manager the list is empty rather than an error.
  if (config::GameConfigManager* c = config::GameConfigManager::instance.get())
    for (const auto& g : c->recommendGame()) out.push_back({g.iconUrl, g.gameUrl, g.packName, g.WeightValue});
  return out;
}

std::unique_ptr<adverts::AdvertService> houseService(engine::Engine& e) {
  adverts::HouseAdvertOptions o;
  o.http.caFile = accounts::endpoints().caFile;
  // Handed over as a function, not as a list, so the games can be read again once the remote
  // settings have changed.
  o.games = promotedGames;
  o.paint = [](int w, int h, int r, Color top, Color bottom) { return art::roundedRect(w, h, r, top, bottom); };
  o.openLink = [](const std::string& url) {
    // openUrl may be unset, so it is tested before the call; an unset handler and a failed open
    // end in the same log line.
    if (!systemShell().openUrl || !systemShell().openUrl(url)) accounts::log("Could not open " + url);
  };
  return std::make_unique<adverts::HouseAdvertService>(e, std::move(o));
}

}  // namespace

// The static lives inside the function and is returned by reference, so assigning to the result
// installs a factory. That has to happen before awake, which reads it once.
std::function<std::unique_ptr<adverts::AdvertService>(engine::Engine&)>& AdvertController::serviceFactory() {
  static std::function<std::unique_ptr<adverts::AdvertService>(engine::Engine&)> f;
  return f;
}

void AdvertController::awake() {
  instance = this;
  // An installed factory wins even when it returns null; service_ is then empty, which is why its
  // users test it.
  service_ = serviceFactory() ? serviceFactory()(engine()) : houseService(engine());
  if (service_) service_->load();
}

void AdvertController::onDestroy() {
  service_.reset();
  // Cleared only if it still points here, so a late destruction can't unregister a controller that
  // awoke afterwards.
  if (instance == this) instance = nullptr;
}

void AdvertController::ShowInterstitialAd() {
  if (service_ && service_->isInterstitialReady()) service_->showInterstitial();
}

void AdvertController::ShowRewardedVideoAd() {
  if (service_ && service_->isRewardedReady()) service_->showRewarded();
}

// Neither argument affects the payment: the claim names only the kind of reward, and without an
// account session nothing is claimed.
void AdvertController::HandleShowResult(const std::string&, const std::string&) {
  accounts::log("The ad was successfully shown.");
  if (auto* pf = sessionRef<AccountSession>(session()).get()) pf->claimCoins(services::CoinReward::Advert);
}

void grantFreeCoinGift() {
  const config::GameConfigManager* c = config::GameConfigManager::instance.get();
  if (!c || !c->IsOpenFreeCoin) return;
  // The preference outlives every start until the store is cleared.
  Preferences& prefs = accounts::preferences();
  if (prefs.hasKey(PrefKeys::giving)) return;
  prefs.setString(PrefKeys::giving, PrefValues::giving);
  (void)prefs.save();
  // The daemon pays it once per account, whatever device or sign-in asks; the preference only
  // spares this device the question.
  if (auto* pf = sessionRef<AccountSession>(session()).get()) pf->claimCoins(services::CoinReward::Gift);
}

void MenuAdverts::awake() {
  // Comes before the early return below, so the gift doesn't depend on an advert service.
  grantFreeCoinGift();
  AdvertController* c = AdvertController::instance;
  if (!c || !c->service()) return;
  c->service()->load();  // icons of games the settings added since
  // The service outlives the menu, so the listener holds a Ref and checks it instead of relying on
  // a raw pointer.
  engine::Ref<MenuAdverts> self(this);
  listener_ = c->service()->addRewardedListener([self](const std::string& network, const std::string& placement) {
    if (self && AdvertController::instance) AdvertController::instance->HandleShowResult(network, placement);
  });
}

void MenuAdverts::onDestroy() {
  // A listener_ of 0 means none was registered, as when awake returned early.
  if (AdvertController* c = AdvertController::instance; c && c->service() && listener_)
    c->service()->removeRewardedListener(listener_);
  listener_ = 0;
}

void ShowRewardedAd() {
  if (AdvertController::instance) AdvertController::instance->ShowRewardedVideoAd();
}

void showAdStore() {
  if (AdvertController::instance) AdvertController::instance->ShowInterstitialAd();
}

InterstitialSwitches& interstitialSwitches() {
  // Copied from StaticStrings on the first call; after that, changes made through the returned
  // reference last for the whole run.
  static InterstitialSwitches s{StaticStrings::showAdOnGameOverScene, StaticStrings::showAdWhenLeaveGame};
  return s;
}

void interstitialOnGameOver() {
  if (interstitialSwitches().onGameOver) showAdStore();
}

void interstitialOnLeaveGame() {
  if (interstitialSwitches().onLeaveGame) showAdStore();
}

std::string inviteRewardText() {
  return "Invite Friend\nand get " + std::to_string(StaticStrings::rewardCoinsForFriendInvite) + " coins";
}

}  // namespace rl::menu
