// The table's match events from the other device, and ball in hand under the finger.
#include <algorithm>
#include <cmath>

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"
#include "table/EightBallRules.h"
#include "table/CueController.h"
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
template <typename T>
const T* as(const MatchValue& v) {
  return std::get_if<T>(&v);
}
// What a table of 16 balls applies of a streamed snapshot; the rest is not kept.
Snapshot applicable(const std::vector<Vector3>& v) {
  return Snapshot(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(v.size(), kSnapshotValues)));
}
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}
}  // namespace

void CueController::OnEvent(uint8_t code, const MatchValue& content, int) {
  GameSession& g = gm();
  // Contents of the wrong kind are the sender's fault and are dropped.
  switch (code) {
    case 0:
      if (isServer) return;
      if (auto* v = as<std::vector<Vector3>>(content); v && !v->empty()) {
        if (const char* why = peer::strikeFault(*v)) return refuse(code, why);
        multiFirstShotPower = (*v)[0];
        opponentStruckAt = engine().time();
        firstShotDone = false;
        multiplayerDataArray.clear();
        overflowLogged_ = false;
      }
      return;
    case 5:
      if (isServer) return;
      if (auto* v = as<std::vector<Vector3>>(content)) {
        Snapshot s = applicable(*v);
        if (const char* why = peer::snapshotFault(s)) return refuse(code, why);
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
      }
      return;
    case 6:
      if (isServer) return;
      if (auto* v = as<std::vector<Vector3>>(content)) {
        const Snapshot s = applicable(*v);
        if (const char* why = peer::snapshotFault(s)) return refuse(code, why);
        if (finalSnapshotObserver) finalSnapshotObserver(s, false);
        counterFixPositionMulti = 0;
        // It comes only after this side reported rest, so whatever is still queued shows the
        // shooter's balls at rest, older: the shooter's last word goes on at once, before the
        // hand-over that follows it can make this side the shooter.
        multiplayerDataArray.clear();
        startMovement = false;
        applySnapshot(s);
      }
      return;
    case 7:
      if (isServer) return;
      if (auto* q = as<Quaternion>(content); q && cue) {
        if (const char* why = peer::aimFault(*q)) return refuse(code, why);
        cue->setRotation(*q);
      }
      return;
    case 8:
      if (isServer) return;
      if (auto* p = as<Vector3>(content); p && cue) {
        if (const char* why = peer::positionFault(*p)) return refuse(code, why);
        cue->setPosition(*p);
      }
      return;
    case 9:
      if (isServer) return;
      if (auto* p = as<Vector3>(content)) {
        // The hand-over counts whatever the cue's place: without it the frame would stop here.
        if (const char* why = peer::positionFault(*p))
          refuse(code, why);
        else if (cue)
          cue->setPosition(*p);
        setMyTurn(true);
      }
      return;
    case 10:
      if (!isServer) return;
      if (std::holds_alternative<std::monostate>(content)) restReported = true;
      return;
    case 11:
      if (isServer) return;
      if (auto* p = as<Vector3>(content); p && cueSpinObject) {
        if (!peer::finite(*p)) return refuse(code, "the spin marker's place is not finite");
        if (auto* spin = cueSpinObject->getComponent<SpinController>()) spin->changePositionOpponent(*p);
      }
      return;
    case 12:
      if (isServer) return;
      if (auto* p = as<Vector3>(content)) {
        if (const char* why = peer::positionFault(*p))
          refuse(code, why);
        else if (cue)
          cue->setPosition(*p);
        setOpponentTurn();
      }
      return;
    case 13:
      if (auto* s = as<std::string>(content)) onFaultReceived(*s);
      return;
    case 14:
      if (as<int32_t>(content)) {
        if (whiteBallLimits) whiteBallLimits->setActive(true);
        HideAllControllers();
      }
      return;
    case 15:
      if (auto* p = as<Vector3>(content); p && myRigidbody) {
        if (const char* why = peer::bedPositionFault(*p)) return refuse(code, why);
        myRigidbody->setPosition(*p);
      }
      return;
    case 16:
      if (as<int32_t>(content)) {
        if (whiteBallLimits) whiteBallLimits->setActive(false);
        ShowAllControllers();
      }
      return;
    case 17:
      if (as<int32_t>(content)) HideAllControllers();
      return;
    case 18:
      if (as<int32_t>(content)) frameOf(g).ballsStriked = true;
      return;
    case 19:
      if (std::holds_alternative<std::monostate>(content)) showResultFromEvent(false);
      return;
    case 20:
      if (std::holds_alternative<std::monostate>(content)) showResultFromEvent(true);
      return;
    case 21:
      if (isServer) return;
      if (auto* b = as<bool>(content)) checkBallsTypes(false, false, *b);
      return;
    case 22:
      if (isServer) return;
      if (auto* i = as<int32_t>(content); i && *i >= 0 && *i < static_cast<int>(calledPockets.size())) {
        if (GameControllerScript* c = clock()) c->showMessage(g.match.nameOpponent + " " + StaticStrings::opponentCalledPocket);
        if (calledPockets[static_cast<size_t>(*i)]) calledPockets[static_cast<size_t>(*i)]->setActive(true);
      }
      return;
    case 151:
      if (!as<int32_t>(content)) return;
      if (isServer && ShotPowerIndicator) ShotPowerIndicator->slideOut();
      g.match.opponentActive = false;
      frameOf(g).stopTimer = true;
      if (GameControllerScript* c = clock())
        c->showMessage(StaticStrings::waitingForOpponent + " " +
                       std::to_string(static_cast<int>(StaticStrings::photonDisconnectTimeout)));
      return;
    case 152:
      if (!as<int32_t>(content)) return;
      if (canShowControllers && isServer && !shotMyTurnDone && ShotPowerIndicator) ShotPowerIndicator->slideIn();
      g.match.opponentActive = true;
      if (!(isServer && shotMyTurnDone)) frameOf(g).stopTimer = false;
      if (GameControllerScript* c = clock()) c->hideBubble();
      return;
    case 192:
      // The friend-request dialog comes with the presence features.
      if (invitiationDialog) invitiationDialog->setActive(true);
      return;
    default:
      return;
  }
}

void CueController::refuse(uint8_t code, const char* why) {
  // The other device can send refusals as fast as it likes; the log takes the first few.
  constexpr int kLogged = 20;
  if (refusalsLogged_ > kLogged) return;
  ++refusalsLogged_;
  tableLog(refusalsLogged_ > kLogged ? std::string("Opponent's events: further refusals are not logged")
                                     : "Opponent's event " + std::to_string(code) + " refused: " + why);
}

void CueController::onFaultReceived(const std::string& text) {
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  if (ballHand) ballHand->setActive(true);
  frame.hasCueInHand = true;
  if (text == StaticStrings::invalidStrike) getNewWhiteBallPosition(false);
  else if (!frame.ballsStriked && text == StaticStrings::faultCueBallDidntStrike) getNewWhiteBallPosition(false);
  else if (text == StaticStrings::potedCueBall) getNewWhiteBallPosition(true);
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
  if (!frame.ballsStriked) {
    if (whiteBallLimits) whiteBallLimits->setActive(true);
    raise(14, int32_t{1});
  } else {
    raise(17, int32_t{1});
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
  const float xMax = frame.ballsStriked ? 5.202874183654785f : -2.735605001449585f;
  p.x = std::clamp(p.x, -5.165135860443115f, xMax);
  p.y = std::clamp(p.y, -3.0976219177246094f, 1.804677963256836f);
  // The corners of that box lie in the corner pockets' mouths, where the ball would drop.
  p = rules::clearOfPockets(p);
  Vector3 now = gameObject().position();
  myRigidbody->setPosition({p.x, p.y, now.z});
  myRigidbody->setVelocity({});
  raise(15, Vector3{p.x, p.y, now.z});
}

void CueController::onPointerUp(const engine::PointerEvent&, bool) {
  if (!pointerOnBall_) return;
  pointerOnBall_ = false;
  ShowAllControllers();
  movingWhiteBall = false;
  if (whiteBallLimits) whiteBallLimits->setActive(false);
  raise(16, int32_t{1});
}

}  // namespace rl
