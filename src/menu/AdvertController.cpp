/*
 * Ties the menu to an advert service and to the player's coins. On awake it makes the service,
 * listens for finished rewarded adverts and starts loading; a finished advert comes back through
 * HandleShowResult, which requests the coins. The free-coin settings are one struct shared by the
 * whole process: the house service's settings callback fills it and start reads it for the
 * one-time gift. ShowRewardedAd and showAdStore go through the static instance and do nothing
 * while there is none.
 */
#include "menu/AdvertController.h"

#include <nlohmann/json.hpp>

#include "accounts/AccountsEnvironment.h"
#include "accounts/PlayFabManager.h"
#include "menu/UiArt.h"
#include "platform/adverts/HouseAdvertService.h"
#include "platform/device/Preferences.h"
#include "platform/device/SystemShell.h"
#include "state/GameManager.h"
#include "state/StaticStrings.h"

namespace rl::menu {

AdvertController* AdvertController::instance = nullptr;

// Outlives any controller, so settings that arrive during one menu are there for the next menu's
// start.
FreeCoinSettings& freeCoinSettings() {
  static FreeCoinSettings s;
  return s;
}

namespace {

void readFreeCoin(const services::RemoteSettingsClient& settings) {
  // With exceptions turned off, text that is not JSON gives a discarded value, which fails the
  // is_object test below and changes nothing.
  auto j = nlohmann::json::parse(settings.getJson("FreeCoin"), nullptr, false);
  if (!j.is_object() || !j.contains("Android") || !j["Android"].is_object()) return;
  const auto& a = j["Android"];
  // A key that is missing or of the wrong type keeps what was known.
  if (a.contains("IsOpen") && a["IsOpen"].is_boolean()) freeCoinSettings().IsOpenFreeCoin = a["IsOpen"].get<bool>();
  // Only a JSON integer counts: 50 is taken, while 50.0 or "50" leaves the amount as it was. The
  // contains test must come first, since operator[] on a const object needs the key to exist.
  if (a.contains("Number") && a["Number"].is_number_integer()) freeCoinSettings().FreeCoin = a["Number"].get<int>();
}

std::unique_ptr<adverts::AdvertService> houseService(engine::Engine& e) {
  adverts::HouseAdvertOptions o;
  const accounts::ServiceEndpoints ep = accounts::endpoints();
  o.settingsBase = ep.httpBase;
  o.http.caFile = ep.caFile;
  o.paint = [](int w, int h, int r, Color top, Color bottom) { return art::roundedRect(w, h, r, top, bottom); };
  o.openLink = [](const std::string& url) {
    // One message covers both failures: no opener is installed, or the opener reports false.
    if (!systemShell().openUrl || !systemShell().openUrl(url)) accounts::log("Could not open " + url);
  };
  o.onSettings = readFreeCoin;
  return std::make_unique<adverts::HouseAdvertService>(e, std::move(o));
}

}  // namespace

// Returns a reference so a caller can assign its own factory; that has to happen before awake,
// which reads it once.
std::function<std::unique_ptr<adverts::AdvertService>(engine::Engine&)>& AdvertController::serviceFactory() {
  static std::function<std::unique_ptr<adverts::AdvertService>(engine::Engine&)> f;
  return f;
}

void AdvertController::awake() {
  instance = this;
  service_ = serviceFactory() ? serviceFactory()(engine()) : houseService(engine());
  // A factory may return null. listener_ then stays 0, which no listener has as ids start at 1,
  // and the other methods test service_ before using it.
  if (!service_) return;
  listener_ = service_->addRewardedListener(
      [this](const std::string& network, const std::string& placement) { HandleShowResult(network, placement); });
  service_->load();
}

void AdvertController::start() {
  // The gift once per installation: the preference outlives every start until the store is cleared.
  Preferences& prefs = accounts::preferences();
  const FreeCoinSettings& gift = freeCoinSettings();
  // While the settings have not arrived the gift counts as closed. Nothing is marked in that case,
  // so a later start can still give it.
  if (!gift.IsOpenFreeCoin || prefs.hasKey(PrefKeys::giving)) return;
  // The mark is saved before the coins are requested, so a stop between the two cannot lead to a
  // second gift.
  prefs.setString(PrefKeys::giving, PrefValues::giving);
  prefs.save();
  if (auto* pf = GameManager::Instance().playfabManager.get()) pf->addCoinsRequest(gift.FreeCoin);
}

void AdvertController::onDestroy() {
  // The listener captures this, so it is taken off before the service is let go.
  if (service_ && listener_) service_->removeRewardedListener(listener_);
  service_.reset();
  // Another controller may already have put itself here in its awake; only this one's own pointer
  // is cleared.
  if (instance == this) instance = nullptr;
}

void AdvertController::ShowInterstitialAd() {
  if (service_ && service_->isInterstitialReady()) service_->showInterstitial();
}

void AdvertController::ShowRewardedVideoAd() {
  if (service_ && service_->isRewardedReady()) service_->showRewarded();
}

// Network and placement are ignored: every finished rewarded advert pays the same amount.
void AdvertController::HandleShowResult(const std::string&, const std::string&) {
  accounts::log("The ad was successfully shown.");
  if (auto* pf = GameManager::Instance().playfabManager.get()) pf->addCoinsRequest(StaticStrings::rewardForVideoAd);
}

void ShowRewardedAd() {
  if (AdvertController::instance) AdvertController::instance->ShowRewardedVideoAd();
}

void showAdStore() {
  if (AdvertController::instance) AdvertController::instance->ShowInterstitialAd();
}

std::string inviteRewardText() {
  return "Invite Friend\nand get " + std::to_string(StaticStrings::rewardCoinsForFriendInvite) + " coins";
}

}  // namespace rl::menu
