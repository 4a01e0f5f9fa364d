/*
 * Carries out the share, rate and quit buttons and the rewarded share of a won game. The buttons
 * work through the system shell or the environment and only log or report failure. The won-game
 * share goes through the social session instead: shareWonGame posts the link, shareRewardDue
 * judges the reply, and a due reward is claimed from the account session.
 */
#include "shop/ShareButtons.h"

#include <nlohmann/json.hpp>

#include "accounts/AccountSession.h"
#include "accounts/AccountsEnvironment.h"
#include "accounts/SocialSession.h"
#include "platform/device/SystemShell.h"
#include "platform/engine/Engine.h"
#include "platform/services/wire/JsonDepth.h"
#include "state/GameSession.h"
#include "state/StaticStrings.h"

namespace rl::menu {

void ShareBtn::awake() {
  if (body.empty()) body = StaticStrings::shareLinkAndroid;
}

void ShareBtn::OnAndroidTextSharingClick() {
  // After this frame is drawn, so the press shows before the sheet.
  engine::Ref<ShareBtn> self(this);
  invoke("share", 0, [self] {
    ShareBtn* s = self.get();
    if (!s) return;
    // False both when the shell has no clipboard function and when the copy fails; the player sees
    // the same message for either.
    const bool copied = systemShell().copyText && systemShell().copyText(s->body);
    accounts::log(copied ? "Share: link copied" : "Share: the clipboard refused the link");
    if (s->tell) s->tell(copied ? kLinkCopied : kLinkNotCopied);
  });
}

void ShareBtn::RateUs() {
  // Opens body, the very link that sharing copies, so changing it changes both buttons.
  if (!systemShell().openUrl || !systemShell().openUrl(body)) accounts::log("Rate: could not open the store page");
}

void QuitButton::QuitGame() {
  accounts::log("Quit");
  // A quit handler in the environment replaces the engine's own shutdown request.
  if (accounts::environment().quit)
    accounts::environment().quit();
  else
    engine().requestQuit();
}

bool shareRewardDue(const services::DialogResult& r) {
  if (r.cancelled || !r.error.empty()) return false;
  auto j = wire::parseJson(r.raw);
  // The tests run in this order because contains needs an object and reading a missing key would
  // insert it. A postId of "12" means no reward; an empty string, a number or no postId at all
  // leaves the reward due.
  const bool hasPost =
      j.is_object() && j.contains("postId") && j["postId"].is_string() && !j["postId"].get<std::string>().empty();
  return !hasPost;
}

void shareWonGame(std::function<void(bool)> done) {
  GameSession& g = session();
  SocialSession* fb = sessionRef<SocialSession>(g).get();
  // Refused at once, with done(false) called before this function returns; otherwise done waits
  // for the dialog's reply.
  if (accounts::preferences().getString(PrefKeys::LoggedType) != PrefValues::Facebook || !fb) {
    if (done) done(false);
    return;
  }
  fb->social().shareLink(StaticStrings::shareLinkAndroid, [done](const services::DialogResult& r) {
    const bool paid = shareRewardDue(r);
    accounts::log(paid               ? "Share: done, reward paid"
                  : r.cancelled      ? "Share: cancelled"
                  : !r.error.empty() ? "Share: failed " + r.error
                                     : "Share: posted, no reward");
    if (paid)
      if (auto* pf = sessionRef<AccountSession>(session()).get()) pf->claimCoins(services::CoinReward::Share);
    if (done) done(paid);
  });
}

}  // namespace rl::menu
