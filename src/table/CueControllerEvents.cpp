// The table's match events from the other device, and ball in hand under the finger.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"
#include "table/BallBodies.h"
#include "table/CueController.h"
#include "table/EightBallRules.h"
#include "table/FrameState.h"
#include "table/TableControls.h"
#include "table/TableDisplays.h"

namespace rl {

using engine::GameObject;

namespace {
GameSession& gm() { return session(); }
void tableLog(const std::string& line) {
  if (const auto& log = session().log) log(line);
}
// What a table of 16 balls applies of a streamed snapshot; the rest is not kept.
Snapshot applicable(const std::vector<Vector3>& v) {
  return Snapshot(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(v.size(), kSnapshotValues)));
}
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}
}  // namespace

void CueController::OnEvent(uint8_t code, const MatchValue& content, int sender) {
  events_.dispatch(code, content, sender);
}

void CueController::bindEvents() {
  using E = MatchEvent;
  events_.logTo([](const std::string& line) { tableLog(line); });
  events_.on<E::Strike>([this](const match::Strike& p, int) {
    if (isServer) return;
    if (const char* why = peer::strikeFault({p.impulse, p.at})) return refuse(E::Strike, why);
    multiFirstShotPower = p.impulse;
    opponentStruckAt = engine().time();
    firstShotDone = false;
    multiplayerDataArray.clear();
    overflowLogged_ = false;
  });
  events_.on<E::ShotSnapshot>([this](const match::BallStates& p, int) {
    GameSession& g = gm();
    if (isServer) return;
    Snapshot s = applicable(p.values);
    if (const char* why = peer::snapshotFault(s)) return refuse(E::ShotSnapshot, why);
    // Every arrival counts towards the replay's start, held or not: a short shot's stream is
    // mostly one rest snapshot over and over.
    if (multiplayerDataArray.push(std::move(s)) == SnapshotQueue::Push::Full && !overflowLogged_) {
      overflowLogged_ = true;
      tableLog("Opponent's shot stream refused past " + std::to_string(SnapshotQueue::kCapacity) +
               " snapshots not yet played; dropping the rest");
    }
    counterFixPositionMulti += 1;
    frameOf(g).stopTimer = true;
    if (counterFixPositionMulti == 20) {
      startMovement = true;
      opponentShotStart = true;
      if (cue) HideAllControllers();
      if (targetLine) targetLine->setActive(false);
      canCount = true;
      ballsInMovement = true;
    }
  });
  events_.on<E::FinalSnapshot>([this](const match::BallStates& p, int sender) {
    // The shooter's own balls are its word, unless the daemon's referee saw the shot otherwise.
    if (isServer && sender != kDaemonSender) return;
    const Snapshot s = applicable(p.values);
    if (const char* why = peer::snapshotFault(s)) return refuse(E::FinalSnapshot, why);
    if (finalSnapshotObserver) finalSnapshotObserver(s, false);
    counterFixPositionMulti = 0;
    // It comes only after this side reported rest, so whatever is still queued shows the
    // shooter's balls at rest, older: the shooter's last word goes on at once, before the
    // hand-over that follows it can make this side the shooter.
    multiplayerDataArray.clear();
    startMovement = false;
    applySnapshot(s);
    // The shooter forgot its contacts at rest too: a pair resting together meets anew next shot.
    if (rigidbody::PhysicsWorld* w = rigidbody::PhysicsWorld::of(engine())) w->world().forgetContacts();
  });
  events_.on<E::Aim>([this](const match::Aim& p, int) {
    if (isServer || !cue) return;
    if (const char* why = peer::aimFault(p.rotation)) return refuse(E::Aim, why);
    cue->setRotation(p.rotation);
  });
  events_.on<E::CuePlace>([this](const match::Place& p, int) {
    if (isServer || !cue) return;
    if (const char* why = peer::positionFault(p.position)) return refuse(E::CuePlace, why);
    cue->setPosition(p.position);
  });
  events_.on<E::TurnPassed>([this](const match::Place& p, int) {
    if (isServer) return;
    // The hand-over counts whatever the cue's place: without it the frame would stop here.
    if (const char* why = peer::positionFault(p.position))
      refuse(E::TurnPassed, why);
    else if (cue)
      cue->setPosition(p.position);
    setMyTurn(true);
  });
  events_.on<E::RestReported>([this](const match::Nothing&, int) {
    if (isServer) restReported = true;
  });
  events_.on<E::SpinMark>([this](const match::Place& p, int) {
    if (isServer || !cueSpinObject) return;
    if (!peer::finite(p.position)) return refuse(E::SpinMark, "the spin marker's place is not finite");
    if (auto* spin = cueSpinObject->getComponent<SpinController>()) spin->changePositionOpponent(p.position);
  });
  events_.on<E::TurnKept>([this](const match::Place& p, int) {
    if (isServer) return;
    if (const char* why = peer::positionFault(p.position))
      refuse(E::TurnKept, why);
    else if (cue)
      cue->setPosition(p.position);
    setOpponentTurn();
  });
  events_.on<E::Fault>([this](const match::Text& p, int) { onFaultReceived(p.text); });
  events_.on<E::BallInHandBehindLine>([this](const match::Flag&, int) {
    if (whiteBallLimits) whiteBallLimits->setActive(true);
    HideAllControllers();
  });
  events_.on<E::CueBallPlaced>([this](const match::Place& p, int) {
    if (!myRigidbody) return;
    if (const char* why = peer::bedPositionFault(p.position)) return refuse(E::CueBallPlaced, why);
    myRigidbody->setPosition(p.position);
  });
  events_.on<E::BallInHandDone>([this](const match::Flag&, int) {
    if (whiteBallLimits) whiteBallLimits->setActive(false);
    ShowAllControllers();
  });
  events_.on<E::BallInHand>([this](const match::Flag&, int) { HideAllControllers(); });
  events_.on<E::BreakPlayed>([](const match::Flag&, int) { frameOf(gm()).ballsStruck = true; });
  events_.on<E::SenderWon>([this](const match::Nothing&, int) { showResultFromEvent(false); });
  events_.on<E::SenderLost>([this](const match::Nothing&, int) { showResultFromEvent(true); });
  events_.on<E::Groups>([this](const match::Groups& p, int) {
    if (!isServer) checkBallsTypes(false, false, p.receiverOwnsSolids);
  });
  events_.on<E::PocketCalled>([this](const match::Pocket& p, int) {
    GameSession& g = gm();
    if (isServer || p.index >= static_cast<int>(calledPockets.size())) return;
    if (GameControllerScript* c = clock())
      c->showMessage(g.match.nameOpponent + " " + StaticStrings::opponentCalledPocket);
    if (calledPockets[static_cast<size_t>(p.index)]) calledPockets[static_cast<size_t>(p.index)]->setActive(true);
  });
  events_.on<E::TablePaused>([this](const match::Flag&, int) {
    GameSession& g = gm();
    if (isServer && ShotPowerIndicator) ShotPowerIndicator->slideOut();
    g.match.opponentActive = false;
    frameOf(g).stopTimer = true;
    if (GameControllerScript* c = clock())
      c->showMessage(StaticStrings::waitingForOpponent + " " +
                     std::to_string(static_cast<int>(StaticStrings::roomDisconnectTimeout)));
  });
  events_.on<E::TableResumed>([this](const match::Flag&, int) {
    GameSession& g = gm();
    if (canShowControllers && isServer && !shotMyTurnDone && ShotPowerIndicator) ShotPowerIndicator->slideIn();
    g.match.opponentActive = true;
    if (!(isServer && shotMyTurnDone)) frameOf(g).stopTimer = false;
    if (GameControllerScript* c = clock()) c->hideBubble();
  });
  events_.on<E::FrameState>([this](const match::Text& p, int sender) {
    // A player back in its seat learns the frame from the referee, never from the other player.
    if (sender != kDaemonSender) return refuse(E::FrameState, "only the daemon tells the frame's state");
    const match::Decoded<match::FrameStateView> d = match::parseFrameState(p.text);
    if (!d) return refuse(E::FrameState, d.error.c_str());
    if (const std::string why = takeFrameState(*d.payload); !why.empty()) refuse(E::FrameState, why.c_str());
  });
  events_.on<E::FriendRequest>([this](const match::Signal&, int) {
    // The friend-request dialog comes with the presence features.
    if (friendRequestDialog) friendRequestDialog->setActive(true);
  });
}

void CueController::onFaultReceived(const std::string& text) {
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  if (ballHand) ballHand->setActive(true);
  frame.hasCueInHand = true;
  if (text == StaticStrings::invalidStrike)
    getNewWhiteBallPosition(false);
  else if (!frame.ballsStruck && text == StaticStrings::faultCueBallDidntStrike)
    getNewWhiteBallPosition(false);
  else if (text == StaticStrings::pottedCueBall)
    getNewWhiteBallPosition(true);
  returnCueBall(true);  // off the table on this side whatever the shooter's message says
  if (ballHand) {
    Vector3 b = gameObject().position();
    ballHand->setPosition({b.x, b.y, ballHand->position().z});
  }
  std::string shown = text;
  replaceAll(shown, "You", g.match.nameOpponent);
  if (GameControllerScript* c = clock()) c->showMessage(shown);
  frame.faultMessage.clear();
}

void CueController::dropShotInProgress() {
  if (beforeFrameState) beforeFrameState();
  multiplayerDataArray.clear();
  startMovement = opponentShotStart = canCount = firstShotDone = false;
  counterFixPositionMulti = fixedCounter = 0;
  opponentStruckAt = struckAt = -1;
  restReported = shotMyTurnDone = dataSent = shouldShot = false;
  steps = 0;
  ballsInMovement = movingWhiteBall = pointerOnBall_ = false;
  opponentBallsStoped = true;  // no shot of either side is left to judge
  if (ballCollideFirst && myRigidbody) myRigidbody->setLayer(8);
  ballCollideFirst = false;
  if (whiteBallLimits) whiteBallLimits->setActive(false);
}

std::string CueController::takeFrameState(const match::FrameStateView& s) {
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  // Without the referee, or with a seat it no longer places at the table, the daemon does not
  // know whose shot it is: this table goes on with what it has until the other device speaks.
  if (!s.refereed || !s.turn) {
    tableLog(std::string("Frame state from the daemon without ") + (s.refereed ? "a shooter" : "a referee") +
             ": the table stays as it is");
    return {};
  }
  if (resultShown) return "the frame is decided on this table";
  const int me = channel ? channel->localActor() : 0;
  if (me <= 0) return "this table does not know its actor in the room";
  std::optional<bool> ownSolids;
  if (s.groups) {
    if (s.groups->solids)
      ownSolids = *s.groups->solids == me;
    else if (s.groups->stripes)
      ownSolids = *s.groups->stripes != me;
    else
      return "the groups name no player";
  }
  auto& balls = sceneObjects().balls;
  if (balls.size() < s.balls.size()) return "this table has fewer balls";
  std::array<bool, match::FrameStateView::kBalls> potted{};
  for (size_t n = 0; n < s.balls.size(); ++n) {
    potted[n] = s.balls[n].potted;
    // A potted ball's place is the referee's, wherever it fell: this table has its own rail.
    if (!potted[n])
      if (const char* why = peer::bedPositionFault(s.balls[n].position))
        return "ball " + std::to_string(n) + ": " + why;
  }

  dropShotInProgress();
  // Short of a result shown, a result is the dropped shot's guess (an 8 that went down in it).
  g.match.iWon = g.match.iLost = false;
  for (size_t n = 0; n < s.balls.size(); ++n) {
    auto* body = balls[n] ? balls[n]->getComponent<LockZPosition>() : nullptr;
    if (!body) continue;
    if (potted[n])
      body->takeOff();
    else
      body->putInPlay(s.balls[n].position.xy());
  }
  if (rigidbody::PhysicsWorld* w = rigidbody::PhysicsWorld::of(engine())) w->world().forgetContacts();

  frame.solidsPotted = static_cast<int>(std::count(potted.begin() + 1, potted.begin() + 8, true));
  frame.stripesPotted = static_cast<int>(std::count(potted.begin() + 9, potted.end(), true));
  frame.ballsStruck = s.breakPlayed;
  frame.playersHaveTypes = ownSolids.has_value();
  if (ownSolids) frame.ownSolids = *ownSolids;
  frame.ballTouchBeforeStrike = std::make_shared<std::vector<std::string>>();
  frame.faultMessage.clear();
  clearTurnFacts();
  if (pottedBallsDisplay) pottedBallsDisplay->showState(ownSolids, potted);

  const bool mine = *s.turn == me;
  frame.hasCueInHand = mine && s.cueBallInHand;
  if (ballHand) {
    ballHand->setActive(frame.hasCueInHand);
    const Vector3 b = gameObject().position();
    ballHand->setPosition({b.x, b.y, ballHand->position().z});
  }
  if (mine)
    setMyTurn(true);
  else
    setOpponentTurn();
  // An opponent still away keeps the clock stopped, as its pause did.
  if (!g.match.opponentActive) frame.stopTimer = true;
  tableLog(std::string("Frame state from the daemon: ") + (mine ? "this player's" : "the opponent's") + " turn");
  return {};
}

void CueController::opponentLeft() {
  if (resultShown) return;  // the frame was decided before the departure
  GameSession& g = gm();
  removeOnEventCall();
  frameOf(g).stopTimer = true;
  if (GameControllerScript* c = clock()) c->showMessage(g.match.nameOpponent + " disconnected from room");
  showResultFromEvent(true);
}

void CueController::showResultFromEvent(bool won) {
  HideAllControllers();
  playTableSound(3);
  showResultBanner(won);
  gm().match.iWon = won;
}

// ---- ball in hand ----

void CueController::onPointerDown(const engine::PointerEvent&) {
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  pointerOnBall_ = frame.hasCueInHand;
  if (!pointerOnBall_) return;
  if (ballHand) ballHand->setActive(false);
  HideAllControllers();
  movingWhiteBall = true;
  if (!frame.ballsStruck) {
    if (whiteBallLimits) whiteBallLimits->setActive(true);
    raise<MatchEvent::BallInHandBehindLine>({});
  } else {
    raise<MatchEvent::BallInHand>({});
  }
}

void CueController::onPointerDrag(const engine::PointerEvent& e) {
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  SceneObjects& objects = sceneObjects();
  if (!pointerOnBall_ || !frame.hasCueInHand || !isServer || !myRigidbody) return;
  engine::Camera* cam = engine().mainCamera();
  if (!cam) return;
  Vector3 p = cam->screenToWorldPoint({e.screenPosition.x, e.screenPosition.y, 0});
  for (size_t i = 1; i < objects.balls.size(); ++i) {
    GameObject* b = objects.balls[i].get();
    if (b && b->activeInHierarchy() && (b->position().xy() - p.xy()).magnitude() < 0.38f) return;
  }
  const float xMax = frame.ballsStruck ? 5.202874183654785f : -2.735605001449585f;
  p.x = std::clamp(p.x, -5.165135860443115f, xMax);
  p.y = std::clamp(p.y, -3.0976219177246094f, 1.804677963256836f);
  // The corners of that box lie in the corner pockets' mouths, where the ball would drop.
  p = rules::clearOfPockets(p);
  Vector3 now = gameObject().position();
  myRigidbody->setPosition({p.x, p.y, now.z});
  myRigidbody->setVelocity({});
  raise<MatchEvent::CueBallPlaced>({Vector3{p.x, p.y, now.z}});
}

void CueController::onPointerUp(const engine::PointerEvent&, bool) {
  if (!pointerOnBall_) return;
  pointerOnBall_ = false;
  ShowAllControllers();
  movingWhiteBall = false;
  if (whiteBallLimits) whiteBallLimits->setActive(false);
  raise<MatchEvent::BallInHandDone>({});
}

}  // namespace rl
