// Taking the seat back after the room link dropped mid-frame, and the opponent's kept seat.
#include <algorithm>
#include <cmath>

#include "accounts/AccountSession.h"
#include "accounts/AccountsEnvironment.h"
#include "accounts/ControlAvatars.h"
#include "accounts/SocialSession.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"
#include "table/CueController.h"
#include "table/FrameState.h"
#include "table/TableControls.h"

namespace rl {

using accounts::log;
using services::ServiceError;

namespace {

GameSession& gm() { return session(); }

ControlAvatars* shownMatchUp() {
  ControlAvatars* c = sceneRef<ControlAvatars>().get();
  return c && c->gameObject().activeInHierarchy() ? c : nullptr;
}

CueController* liveTable() {
  CueController* cc = sceneRef<CueController>().get();
  return cc && !cc->resultShown ? cc : nullptr;
}

}  // namespace

double AccountSession::resumeRetryDelay(int tries) {
  return std::min(4.0, 0.5 * std::pow(2.0, std::max(0, tries - 1)));
}

void AccountSession::onRoomLinkLost(const std::string& cause) {
  log("Disconnected from the room service: " + cause);
  if (tornDown_) return;
  linkPending_ = false;
  leaveOnJoin_ = false;
  if (cause == wire::kReplacedCause) {
    // Another connection of this account plays the frame now.
    if (resume_.active) hideResumeNotice();
    resume_ = {};
    switchUser();
    return;
  }
  if (resume_.active) return roomLinkFailed(cause);
  if (frameUnderWay(room_->lostRoom())) return beginResume(room_->lostRoom());
  switchUser();
}

bool AccountSession::frameUnderWay(const services::LostRoom& lost) {
  if (lost.name.empty() || lost.playerCount != 2) return false;
  return liveTable() || (shownMatchUp() && stakeHeld_);
}

void AccountSession::beginResume(const services::LostRoom& lost) {
  const double now = engine().realtimeSinceStartup();
  resume_ = {};
  resume_.active = true;
  resume_.room = lost.name;
  resume_.actor = lost.actor;
  resume_.startedAt = now;
  resume_.nextTryAt = now + resumeRetryDelay(1);
  if (liveTable()) {
    // The turn's clock waits for the daemon's word on where the frame stands.
    resume_.atTable = true;
    resume_.stopTimerWas = frameOf(gm()).stopTimer;
    frameOf(gm()).stopTimer = true;
  }
  log("Room link lost mid-frame; taking the seat back in " + lost.name);
  showResumeNotice(static_cast<int>(std::ceil(resumeLimitSeconds)));
}

void AccountSession::resumeStep() {
  if (!resume_.active || tornDown_) return;
  const double now = engine().realtimeSinceStartup();
  const double left = resumeLimitSeconds - (now - resume_.startedAt);
  if (left <= 0) return frameLost("not back in time", resume_.joining);
  showResumeNotice(static_cast<int>(std::ceil(left)));
  if (!linkPending_ && !room_->connectedToMaster() && now >= resume_.nextTryAt) {
    ++resume_.tries;
    log("Reconnecting to the room service, try " + std::to_string(resume_.tries));
    connectRoomLink();
  }
}

void AccountSession::connectRoomLink() {
  linkPending_ = true;
  const int attempt = ++linkAttempts_;
  account_->getRoomTicket(
      appId(),
      [this, attempt](const services::RoomTicket& t) {
        if (attempt != linkAttempts_ || tornDown_) return;
        roomEntryPorts_ = t.roomPorts;
        authToken = t.token;
        const accounts::ServiceEndpoints where = accounts::endpoints();
        room_->connect(where.roomHost, where.roomPort, roomEntryPorts_, signedInId, t.token, kClientVersion);
      },
      [this, attempt](const ServiceError& e) {
        if (attempt != linkAttempts_ || tornDown_) return;
        linkPending_ = false;
        // A ticket the daemon no longer knows (its store was reset, or it expired): sign in
        // again once, quietly, and ask again.
        if (resume_.active && e.httpStatus == 401 && !resume_.signedInAgain) {
          resume_.signedInAgain = true;
          linkPending_ = true;
          signInAgain([this](bool ok) {
            linkPending_ = false;
            if (!resume_.active) return;
            if (ok) return connectRoomLink();
            roomLinkFailed("the sign-in was refused");
          });
          return;
        }
        roomLinkFailed("room token: " + e.message);
      });
}

void AccountSession::roomLinkFailed(const std::string& why) {
  linkPending_ = false;
  if (tornDown_) return;
  if (!resume_.active) {
    // What a lost link always led to: the sign-in again.
    switchUser();
    return;
  }
  resume_.joining = false;
  const double now = engine().realtimeSinceStartup();
  resume_.nextTryAt = now + resumeRetryDelay(resume_.tries + 1);
  log("Reconnect failed (" + why + ")");
}

void AccountSession::signInAgain(std::function<void(bool ok)> done) {
  Preferences& prefs = accounts::preferences();
  const std::string kind = prefs.getString(PrefKeys::LoggedType);
  auto ok = [this, done](const services::SignInResult& r) {
    signedInId = r.accountId;
    done(true);
  };
  auto fail = [done](const ServiceError& e) {
    log("Sign-in again refused: " + e.message);
    done(false);
  };
  if (kind == PrefValues::EmailAccount) {
    account_->loginWithEmail(prefs.getString(PrefKeys::email_account),
                             accounts::credentials().get(PrefKeys::password).value_or(""), ok, fail);
  } else if (kind == PrefValues::Facebook) {
    SocialSession* fb = socialSession.get();
    if (!fb) return done(false);
    account_->loginWithSocial(fb->social().currentAccessToken().tokenString, /*createAccount=*/false, ok, fail);
  } else {
    const std::string customId = prefs.getString(PrefKeys::unique_identifier);
    if (customId.empty()) return done(false);
    account_->loginWithCustomId(customId, /*createAccount=*/false, ok, fail);
  }
}

void AccountSession::backInSeat() {
  log("Back in the room " + resume_.room);
  hideResumeNotice();
  if (resume_.atTable && liveTable()) frameOf(gm()).stopTimer = resume_.stopTimerWas;
  resume_ = {};
}

void AccountSession::giveUpSeat(bool joinPending) {
  hideResumeNotice();
  resume_ = {};
  // Back to the lobby: from the room (its LeftRoom leads there), from the link's master side, or
  // over a new link; a link on its way goes to the lobby once it authenticates, and a join on its
  // way is left as soon as it is in.
  leaveOnJoin_ = joinPending && !room_->inRoom();
  if (room_->inRoom())
    leaveRoom();
  else if (room_->connectedToMaster())
    room_->joinLobby();
  else if (!linkPending_)
    connectRoomLink();
}

void AccountSession::frameLost(const std::string& why, bool joinPending) {
  log("The frame was lost: " + why);
  giveUpSeat(joinPending);
  GameSession& g = gm();
  if (CueController* cc = sceneRef<CueController>().get()) cc->removeOnEventCall();
  if (ControlAvatars* c = sceneRef<ControlAvatars>().get()) {
    c->cancelInvoke();
    c->stopAllRoutines();
  }
  roomOwner = false;
  g.match.roomOwner = false;
  opponentReady = imReady = false;
  waitingToStart_ = false;
  stakeHeld_ = false;
  resetAllData(g);
  frameLostNotice_ = true;
  engine().loadScene("Menu");
  refreshCoins();
}

void AccountSession::showResumeNotice(int seconds) {
  if (seconds == resume_.shownSeconds) return;
  const bool first = resume_.shownSeconds < 0;
  resume_.shownSeconds = seconds;
  const std::string text = std::string(kReconnectingNotice) + " " + std::to_string(seconds);
  if (ControlAvatars* c = shownMatchUp()) return c->showMessageBubble(text);
  GameControllerScript* clock = sceneRef<GameControllerScript>().get();
  if (!clock) return;
  if (first) {
    // In place of whatever the bubble held, and for as long as the reconnect lasts.
    clock->dropMessages();
    clock->showMessage(text);
    clock->cancelInvoke("hideBubble");
  } else if (clock->messageBubbleText) {
    clock->messageBubbleText->text = text;
  }
}

void AccountSession::hideResumeNotice() {
  if (resume_.shownSeconds < 0) return;
  if (ControlAvatars* c = shownMatchUp()) return c->hideMessageBubble();
  if (GameControllerScript* clock = sceneRef<GameControllerScript>().get()) clock->hideBubble();
}

void AccountSession::noteAwaySeconds(std::uint8_t code, const services::RoomValue& content, int sender) {
  if (sender == kDaemonSender) return;
  if (code == wire::room_event::kTableResumed) {
    // The match-up has no table to hear it: the opponent is back.
    if (ControlAvatars* c = shownMatchUp(); c && !c->opponentActive) {
      c->cancelInvoke("updateMessageBubbleText");
      c->opponentActive = true;
      c->hideMessageBubble();
    }
    return;
  }
  if (code != wire::room_event::kTablePaused) return;
  // A game sends 1; the daemon, for a seat it keeps, the seconds it keeps it.
  const auto* n = std::get_if<std::int32_t>(&content);
  awaySeconds_ = n && *n > 1 ? *n : 0;
  if (!awaySeconds_) return;
  if (ControlAvatars* c = shownMatchUp()) {
    c->waitingOpponentTime = static_cast<float>(awaySeconds_);
    c->opponentActive = false;
    c->showMessageBubble(StaticStrings::waitingForOpponent + " " + std::to_string(awaySeconds_));
    c->cancelInvoke("updateMessageBubbleText");
    c->updateMessageBubbleText();
    awaySeconds_ = 0;
  }
}

void AccountSession::showAwaySeconds() {
  if (!awaySeconds_) return;
  const int seconds = std::exchange(awaySeconds_, 0);
  // The table's own handler has put up its bubble and count by now; the count is the daemon's.
  GameControllerScript* clock = sceneRef<GameControllerScript>().get();
  if (!clock || !clock->messageBubbleText ||
      clock->messageBubbleText->text.rfind(StaticStrings::waitingForOpponent, 0) != 0)
    return;
  clock->waitingOpponentTime = static_cast<float>(seconds);
  clock->messageBubbleText->text = StaticStrings::waitingForOpponent + " " + std::to_string(seconds);
}

}  // namespace rl
