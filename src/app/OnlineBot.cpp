#include "app/OnlineBot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "accounts/AccountSession.h"
#include "accounts/FriendDialogs.h"
#include "accounts/SocialLoginDialog.h"
#include "accounts/SocialSession.h"
#include "catalogue/TableCatalogue.h"
#include "platform/engine/Engine.h"
#include "platform/rigidbody/Rigidbody.h"
#include "scenes/MenuTables.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"
#include "table/BallBodies.h"
#include "table/CueController.h"
#include "table/FrameState.h"
#include "table/WinnerControllerScript.h"

namespace rl {

void OnlineBot::takePictures(const std::string& scene) {
  GameSession& g = session();
  // The pot part-way through its count; the table after the break; the result.
  if (!matchUpShot_ && scene == "Menu" && g.match.readyToAnimateCoins && ++matchUpFrames_ == 150) {
    matchUpShot_ = true;
    capture("matchup");
  }
  // The break on both tables alike: a few frames after its final snapshot went out or went on.
  if (!tableShot_ && scene == "GameScene" && syncShots_ >= 1 && ++tableFrames_ == 10) {
    tableShot_ = true;
    capture("table");
  }
  if (!winnerShot_ && scene == "WinnerScene" && resultReported_ && frames_ == 20) {
    winnerShot_ = true;
    capture("winner");
  }
  if (scene != "GameScene") return;
  const AccountSession* p = sessionRef<AccountSession>(g).get();
  const bool resuming = p && p->resuming();
  if (resuming) wasResuming_ = true;
  if (!reconnectShot_ && resuming && ++reconnectFrames_ == 120) {
    reconnectShot_ = true;
    capture("reconnecting");
  }
  if (!resumedShot_ && wasResuming_ && !resuming && ++resumedFrames_ == 60) {
    resumedShot_ = true;
    capture("resumed");
  }
  if (!waitingShot_ && !g.match.opponentActive && ++waitingFrames_ == 120) {
    waitingShot_ = true;
    capture("waiting");
  }
}

namespace {
GameSession& g0() { return session(); }
// On the cloth: inside the bed (a potted ball lies in a pocket or the rail, outside it).
bool onBed(Vector3 p) {
  return p.x > -5.355f && p.x < 5.393f && p.y > -3.288f && p.y < 1.995f && std::abs(p.z + 0.24f) < 0.1f;
}
// The largest distance between the balls on this table's bed and those the snapshot has there,
// before the snapshot goes on: how far the two simulations drifted apart.
float drift(const std::vector<Vector3>& s) {
  float worst = 0;
  for (size_t i = 0; i < sceneObjects().balls.size() && 3 * i < s.size(); ++i) {
    engine::GameObject* b = sceneObjects().balls[i].get();
    if (b && onBed(b->position()) && onBed(s[3 * i])) worst = std::max(worst, (b->position() - s[3 * i]).magnitude());
  }
  return worst;
}
LockZPosition* bodyScript(size_t i) {
  engine::GameObject* b = i < sceneObjects().balls.size() ? sceneObjects().balls[i].get() : nullptr;
  return b ? b->getComponent<LockZPosition>() : nullptr;
}
// The balls out of play on this device, by its own flags: bit i for ball i (0 the cue ball).
unsigned pottedMask() {
  unsigned m = 0;
  for (size_t i = 0; i < sceneObjects().balls.size(); ++i)
    if (LockZPosition* l = bodyScript(i); l && !l->ballActive) m |= 1u << i;
  return m;
}
}  // namespace

void OnlineBot::watchSync() {
  // Every final snapshot, numbered in the order both devices see them: the shooter tells which
  // balls it has out of play; the watcher, once the snapshot is on, tells its own and how far
  // its balls in play are from the shooter's. The two outputs are compared shot by shot.
  CueController::finalSnapshotObserver = [this](const std::vector<Vector3>& s, bool sent) {
    ++syncShots_;
    char line[96];
    if (sent) {
      std::snprintf(line, sizeof line, "sync sent %d potted %u", syncShots_, pottedMask());
    } else {
      lastFinal_ = s;
      stepsSinceFinal_ = 0;
      std::snprintf(line, sizeof line, "sync shot %d drift %.9g", syncShots_, drift(s));
    }
    if (report) report(line);
    checkJudged(s, sent);
  };
}

void OnlineBot::judgeStrike(const match::Strike& s) {
  CueController* c = sceneRef<CueController>().get();
  if (!c) return;
  const FrameState& f = frameOf(g0());
  rules::TableState t;
  for (size_t i = 0; i < rules::kBallCount && i < sceneObjects().balls.size(); ++i) {
    auto* rb = sceneObjects().balls[i]->getComponent<rigidbody::Rigidbody>();
    LockZPosition* l = bodyScript(i);
    t.positions[i] = rb ? rb->position() : Vector3{};
    t.potted[i] = i == 0 ? !c->cueBallInPlay() : l && l->potted;
  }
  t.groupsAssigned = f.playersHaveTypes;
  t.shooterOwnsSolids = f.ownSolids;
  t.breakShot = !f.ballsStruck;
  t.calledPocket = f.calledPocketID;
  t.callPocketBlack = f.callPocketBlack;
  t.callPocketAll = f.callPocketAll;
  judged_ = rules::judgeShot(t, {s.impulse, s.at});
}

void OnlineBot::checkJudged(const std::vector<Vector3>& s, bool sent) {
  if (!judged_ || !sent) return;
  const rules::Judgement j = *judged_;
  judged_.reset();
  ++judgedShots_;
  std::string why;
  for (size_t i = 0; i < rules::kBallCount && 3 * i + 1 < s.size() && why.empty(); ++i) {
    const bool inPlay = LockZPosition::inPlay(s[3 * i], s[3 * i + 1]);
    if (inPlay == j.potted[i])
      why = "ball " + std::to_string(i) + (inPlay ? " potted by the judge only" : " potted on the table only");
    else if (inPlay && std::memcmp(&s[3 * i], &j.positions[i], sizeof(Vector3)) != 0)
      why = "ball " + std::to_string(i) + " at " + std::to_string(s[3 * i].x) + "," + std::to_string(s[3 * i].y) +
            ", judged at " + std::to_string(j.positions[i].x) + "," + std::to_string(j.positions[i].y) + " fault '" +
            j.fault + "'";
  }
  CueController* c = sceneRef<CueController>().get();
  if (why.empty() && c && c->lastJudgedFault != j.fault)
    why = "fault '" + c->lastJudgedFault + "' judged '" + j.fault + "'";
  if (report) report("judge shot " + std::to_string(judgedShots_) + (why.empty() ? " agrees" : " differs: " + why));
}

void OnlineBot::fixedUpdate() {
  // The snapshot went on in the frame's network poll; this is one physics step later, before
  // anything of the next turn (ball in hand, a strike) can move a ball. A lossy network can
  // deliver the next shot's opening stream in that same poll, and its strike moves the balls
  // in this very step: then the check goes first, before the step.
  if (lastFinal_.empty()) return;
  ++stepsSinceFinal_;
  CueController* c = sceneRef<CueController>().get();
  const bool nextShotQueued = c && !c->isServer && c->counterFixPositionMulti > 0;
  if (stepsSinceFinal_ == 2 || nextShotQueued) checkFinalApplied();
}

void OnlineBot::checkFinalApplied() {
  float worst = 0;
  int worstBall = -1;
  for (size_t i = 0; i < sceneObjects().balls.size() && 3 * i < lastFinal_.size(); ++i) {
    LockZPosition* l = bodyScript(i);
    if (!l || !l->ballActive || !LockZPosition::inPlay(lastFinal_[3 * i], lastFinal_[3 * i + 1])) continue;
    // A hand-over that came in the same poll as the snapshot (a lossy network delivers held
    // packets together) may already have this side placing the cue ball in hand.
    if (i == 0 && frameOf(g0()).hasCueInHand) continue;
    const float d = (l->gameObject().position() - lastFinal_[3 * i]).magnitude();
    if (d > worst) {
      worst = d;
      worstBall = static_cast<int>(i);
    }
  }
  char line[128];
  std::snprintf(line, sizeof line, "sync applied %d max-diff %.9g potted %u ball %d", syncShots_, worst, pottedMask(),
                worstBall);
  if (report) report(line);
  lastFinal_.clear();
}

void OnlineBot::update() {
  if (done) return;
  if (!syncWatched_) {
    syncWatched_ = true;
    watchSync();
  }
  if (capture) takePictures(engine().activeScene().name());
  if (friendsMode) reportPresence();
  GameSession& g = session();
  AccountSession* p = sessionRef<AccountSession>(g).get();
  const std::string scene = engine().activeScene().name();
  auto say = [this](const std::string& line) {
    if (report) report(line);
  };
  // The daemon takes the stakes as the frame starts, so the balance before is the last one
  // before it said so.
  if (scene != "GameScene" && p && !p->stakeHeld() && !p->coinWritesPending()) coinsOffTable_ = g.profile.coinsCount;
  if (CueController* c = scene == "GameScene" ? sceneRef<CueController>().get() : nullptr; c && !c->struck)
    c->struck = [this](const match::Strike& s) { judgeStrike(s); };
  auto enterTable = [&] {
    coinsAtStart_ = coinsOffTable_;
    settledAtStart_ = p ? p->stakesSettled() : 0;
    resultSince_ = {};
    say(std::string("table ") + std::to_string(g.match.tableNumber) + " against " + g.match.nameOpponent +
        (g.match.roomOwner ? " as owner" : " as joiner"));
    stage_ = Stage::Playing;
  };
  switch (stage_) {
    case Stage::SigningIn:
      if (!socialLogin.empty() && scene == "LoginSplash") {
        socialSignInStep();
        return;
      }
      // The menu's first frame has run and the sign-in's coin writes are in.
      if (scene != "Menu" || !p || p->coinWritesPending() || ++menuFrames_ < 3) return;
      if (const TableEntry* t = findTable(table); !t || t->number == 0) {
        say("no online table " + std::to_string(table));
        failed = done = true;
        return;
      }
      say("signed in as " + p->signedInId + " coins " + std::to_string(g.profile.coinsCount));
      if (friendsMode) {
        startFriends();
        stage_ = Stage::Friends;
        return;
      }
      scenes::selectTable(table, findTable(table)->fee);
      if (sceneObjects().dialog && sceneObjects().dialog->activeSelf()) {  // refused, e.g. "Not Enough Coins!"
        say("refused: " + (sceneObjects().dialogText ? sceneObjects().dialogText->text : std::string()));
        failed = done = true;
        return;
      }
      stage_ = Stage::Searching;
      return;
    case Stage::Searching:
      if (scene == "GameScene") enterTable();
      return;
    case Stage::Friends:
      if (scene == "GameScene") {
        enterTable();
        return;
      }
      friendsStep();
      return;
    case Stage::Playing:
      if (scene == "GameScene") tableFriendStep();
      if (scene == "WinnerScene") {
        stage_ = Stage::Result;
        resultReported_ = false;
      } else if (scene == "Menu") {
        say("back in the menu without a result");
        failed = done = true;
      }
      return;
    case Stage::Result: {
      // The opponent's second rematch request reloads the table before this side asked.
      if (scene == "GameScene" && resultReported_) {
        if (rematches > 0) --rematches;
        enterTable();
        return;
      }
      if (scene != "WinnerScene") return;
      if (p && p->coinWritesPending()) return;
      if (!resultReported_) {
        // The daemon pays the result out; its word and the balance read after it come first
        // (bounded: a frame it staked nothing for has none).
        const auto now = std::chrono::steady_clock::now();
        if (resultSince_ == std::chrono::steady_clock::time_point{}) resultSince_ = now;
        if (p && p->stakesSettled() == settledAtStart_ && now - resultSince_ < std::chrono::seconds(15)) return;
        resultReported_ = true;
        say(std::string("result ") + (g.match.iWon ? "won" : "lost") + " coins " + std::to_string(coinsAtStart_) +
            " -> " + std::to_string(g.profile.coinsCount) + " stake " + std::to_string(g.match.payoutCoins));
        frames_ = 0;
      }
      // A few frames for the opponent's own result to settle before the next step.
      if (++frames_ < 30) return;
      auto* w = engine().find("WinnerController");
      auto* script = w ? w->getComponent<WinnerControllerScript>() : nullptr;
      if (!script) return;
      if (rematches > 0 && !g.match.opponentDisconnected) {
        --rematches;
        script->sendRematchRequest();
        stage_ = Stage::Searching;
        return;
      }
      script->loadMenuScene();
      stage_ = Stage::Leaving;
      return;
    }
    case Stage::Leaving:
      if (scene != "Menu" || (p && p->coinWritesPending())) return;
      say("final coins " + std::to_string(g.profile.coinsCount));
      done = true;
      return;
  }
}

void OnlineBot::startFriends() {
  AccountSession* p = sessionRef<AccountSession>(session()).get();
  addsPending_ = static_cast<int>(addFriends.size());
  for (const std::string& id : addFriends)
    p->account().addFriend(
        id,
        [this, id] {
          --addsPending_;
          if (report) report("friend added " + id);
        },
        [this, id](const services::ServiceError& e) {
          --addsPending_;
          if (report) report("friend not added " + id + " " + e.code);
        });
}

void OnlineBot::tableFriendStep() {
  auto say = [this](const std::string& line) {
    if (report) report(line);
  };
  // After the friends list had time to arrive.
  if (++tableFriendFrames_ >= 60) {
    const int shown = sceneObjects().friendButtonMenu && sceneObjects().friendButtonMenu->activeSelf() ? 1 : 0;
    if (shown != addFriendShown_) say(shown ? "table add-friend shown" : "table add-friend hidden");
    addFriendShown_ = shown;
    engine::GameObject* holder = engine().find("SmallMenuHolder");
    auto* menu = holder ? holder->getComponent<TableSmallMenu>() : nullptr;
    if (shown && befriendOpponent && !askedOpponent_ && menu) {
      if (capture && !smallMenuShot_) {
        // The open menu is pictured first, once grown into place; the control is used on the next frame.
        if (smallMenuWait_++ == 0) menu->showMenu();
        if (smallMenuWait_ < kSettleFrames) return;
        smallMenuShot_ = true;
        capture("smallmenu");
        return;
      }
      askedOpponent_ = true;
      menu->showMenu();
      menu->AddFriend();
      say("asked opponent to be friends");
    }
  }
  engine::GameObject* request = engine().find("FriendRequestDialog");
  if (!request || requestAnswered_) return;
  auto* d = request->getComponent<FriendRequestDialog>();
  if (!d) return;
  if (capture && !requestShot_) {
    if (++requestWait_ < kSettleFrames) return;
    requestShot_ = true;
    capture("friendrequest");
    return;  // answered on the next frame, once the picture is drawn
  }
  requestAnswered_ = true;
  say("friend request: " + (d->text ? d->text->text : std::string()));
  if (answer == "accept")
    d->accept();
  else if (answer == "reject")
    d->hideDialog("rejected");
  else
    return;
  say("answered friend request " + answer);
}

void OnlineBot::socialSignInStep() {
  SocialSession* f = sessionRef<SocialSession>(session()).get();
  if (!f || f->LoggedIn) return;  // a stored session resumes by itself
  SocialLoginDialog* d = f->socialLoginDialog.get();
  if (!d) return;
  if (!d->isOpen()) {
    if (!socialLoginOpened_) f->SocialLogin();
    socialLoginOpened_ = true;
    return;
  }
  if (socialLoginSent_ || !d->userName || !d->password) return;
  socialLoginSent_ = true;
  const auto colon = socialLogin.find(':');
  d->userName->setText(socialLogin.substr(0, colon));
  d->password->setText(colon == std::string::npos ? std::string() : socialLogin.substr(colon + 1));
  d->logIn();
  if (report) report("social log-in " + socialLogin.substr(0, colon));
}

void OnlineBot::reportPresence() {
  const auto& now = session().profile.friendsStatuses;
  for (const auto& entry : now) {
    if (entry.size() != 2) continue;
    auto seen = std::find_if(statusesSeen_.begin(), statusesSeen_.end(),
                             [&](const std::vector<std::string>& e) { return e[0] == entry[0]; });
    if (seen != statusesSeen_.end() && (*seen)[1] == entry[1]) continue;
    if (report) report("presence " + entry[0] + " " + entry[1]);
  }
  statusesSeen_ = now;
}

void OnlineBot::friendsStep() {
  GameSession& g = session();
  AccountSession* p = sessionRef<AccountSession>(g).get();
  auto say = [this](const std::string& line) {
    if (report) report(line);
  };
  if (addsPending_ > 0 || !p) return;
  if (!watchFriends && challenge.empty() && answer.empty()) {
    say("friends done");
    done = true;
    return;
  }
  if (!friendsWatched_ && (watchFriends || !challenge.empty())) {
    friendsWatched_ = true;
    p->GetAccountFriends();
    friendsShotAt_ = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  }
  if (capture && friendsWatched_ && !friendsShot_ && std::chrono::steady_clock::now() >= friendsShotAt_) {
    friendsShot_ = true;
    capture("friends");
  }
  // The message dialog: the answer to a table choice, or a refusal after an accept.
  if (sceneObjects().dialog && sceneObjects().dialog->activeSelf()) {
    const std::string text = sceneObjects().dialogText ? sceneObjects().dialogText->text : std::string();
    say("message: " + text);
    sceneObjects().dialog->setActive(false);
    if (text == "Not Enough Coins!" && !challenge.empty()) {
      failed = done = true;
      return;
    }
  }
  engine::GameObject* holder = sceneObjects().invitationDialog.get();
  ChallengeDialog* d = holder ? holder->getComponent<ChallengeDialog>() : nullptr;
  if (d && d->shown()) {
    const std::string text = d->text ? d->text->text : std::string();
    if (d->okButton && d->okButton->activeSelf()) {
      say("dialog: " + text);
      d->hideDialog("ok");
      if (!challenge.empty()) done = true;  // the friend cannot play: nothing more to wait for
      return;
    }
    if (capture && !invitationShot_) {
      if (++invitationWait_ < kSettleFrames) return;
      invitationShot_ = true;
      capture("invitation");
      return;  // answered on the next frame, once the picture is drawn
    }
    const std::string line = "invitation: " + text + " from " + d->senderID + " stake " +
                             std::to_string(g.match.payoutCoins) + " table " + std::to_string(g.match.tableNumber) +
                             " room " + d->roomName;
    if (line != lastInvitation_) say(line);
    lastInvitation_ = line;
    if (answer == "accept" || answer == "reject") {
      d->hideDialog(answer == "accept" ? "accepted" : "rejected");
      say("answered " + answer);
    }
    return;
  }
  if (!challenge.empty() && !challengeSent_) {
    // Once the friend is seen online, so that the invitation reaches someone.
    bool online = false;
    for (const auto& e : g.profile.friendsStatuses)
      if (e.size() == 2 && e[0] == challenge && e[1] == "2") online = true;
    if (!online) return;
    const TableEntry* t = findTable(table);
    if (!t || t->number == 0) {
      say("no online table " + std::to_string(table));
      failed = done = true;
      return;
    }
    challengeSent_ = true;
    g.match.inviteFriendActivated = true;
    g.match.challengedFriendID = challenge;
    scenes::selectTable(t->number, t->fee);
    say("challenge " + challenge + " table " + std::to_string(t->number) + " stake " + std::to_string(t->fee));
  }
}

}  // namespace rl
