// The table controller's side of the rules and the aiming guide.
#include "platform/engine/Engine.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"
#include "table/AimGuideGeometry.h"
#include "table/BallBodies.h"
#include "table/CueController.h"
#include "table/FrameState.h"
#include "table/TableControls.h"
#include "table/TableDisplays.h"

namespace rl {

using engine::GameObject;

namespace {
GameSession& gm() { return session(); }
}  // namespace

// The rules call back into this controller as their host, so the banner, sounds and turn change
// happen inside this call. The counter moves only after that, once per judgement; JudgeWatch takes
// a growth of exactly one as proof that its shot was judged.
void CueController::checkShot() {
  rules::checkShot(gm(), *this);
  ++shotsJudged;
  // A shot that merely pots nothing sets wasFault without a message, so an empty string here does
  // not mean the turn was kept.
  lastJudgedFault = frameOf(gm()).wasFault ? frameOf(gm()).faultMessage : std::string();
}

void CueController::checkBallsTypes(bool fault, bool wasServer, bool setSolid) {
  rules::checkBallsTypes(gm(), *this, fault, wasServer, setSolid);
}

// Offline, the rules have already set ownSolids for the player at the table, while the argument is
// player one's group. If player two pots a solid, ownSolids is true and the argument false, so
// writing it here offline would swap the shooter's group.
void CueController::showPottedBalls(bool ownSolid) {
  if (PottedBallsDisplay* d = pottedBallsDisplay.get())
    d->showPottedBalls(ownSolid);
  else if (!gm().match.offlineMode)
    frameOf(gm()).ownSolids = ownSolid;  // the display is what records it online
}

void CueController::showResultBanner(bool winningPicture) {
  // Whatever the bubble has to say about earlier shots must not sit over the result.
  if (GameControllerScript* c = clock()) c->dropMessages();
  // Kept from the shooter's side, before the next step may turn the picture round for the viewer;
  // JudgeWatch compares this one with its own result.
  shooterWon = winningPicture;
  // Against the computer the banner speaks to the human: a win by the computer turns true into
  // false, and its loss turns false into true.
  if (computerPlayer != 0 && gm().match.offlineMode && frameOf(gm()).offlinePlayerTurn == computerPlayer)
    winningPicture = !winningPicture;
  // Both result fields are set before the banner is looked up, so they hold even when there is no
  // banner to show.
  resultShown = true;
  resultWinning = winningPicture;
  GameObject* banner = youWonMessage.get();
  if (!banner) return;
  banner->setActive(true);
  if (!winningPicture)
    if (auto* s = banner->getComponent<YouWinMessageChangeSprite>()) s->changeSprite();
  if (auto* a = banner->getComponent<engine::Animation>()) a->play("YouWinMessageAnimation");
}

// Brings the cue ball back at rest on one of two spots, x 0 or x -2.9. respotPosition shifts the
// spot left in steps of 0.1 until each object ball is at least 0.38 away.
void CueController::getNewWhiteBallPosition(bool center) {
  GameObject* white = sceneObjects().whiteBall.get();
  if (!white) return;
  auto* rb = white->getComponent<rigidbody::Rigidbody>();
  std::vector<Vector3> others;
  // Index 0 is the cue ball, which must not block its own spot.
  for (size_t i = 1; i < sceneObjects().balls.size(); ++i)
    if (GameObject* b = sceneObjects().balls[i].get()) others.push_back(b->position());
  Vector3 spot = rules::respotPosition(center, others);
  white->setActive(true);
  if (rb) {
    rb->setVelocity({});
    rb->setAngularVelocity({});
    rb->setConstraints(physics::kFreezePositionZ);
    rb->setMaxAngularVelocity(kBallSpinCap);
    rb->setPosition(spot);
  } else {
    white->setPosition(spot);
  }
  if (auto* body = white->getComponent<LockZPosition>()) {
    // cueBallInPlay reports false while this flag is off, whatever the ball's position.
    body->ballActive = true;
    body->cancelInvoke();  // a pending switch-off from the drop must not hide the re-spotted ball
  }
  for (auto* r : white->getComponents<engine::Renderer>()) r->setEnabled(true);
  // The hand follows the ball in x and y but keeps its own depth.
  if (ballHand) ballHand->setPosition({spot.x, spot.y, ballHand->position().z});
}

// Each check can only rule the ball out: an inactive object, a cleared ballActive, a disabled body
// or a position that inPlay rejects. A missing component rules nothing out.
bool CueController::cueBallInPlay() const {
  const GameObject& white = gameObject();  // the controller rides on the cue ball
  if (!white.activeInHierarchy()) return false;
  if (auto* body = white.getComponent<LockZPosition>(); body && !body->ballActive) return false;
  if (auto* rb = white.getComponent<rigidbody::Rigidbody>()) {
    if (!rb->isActiveAndEnabled() || rb->motionState() == physics::MotionState::Disabled) return false;
    if (!LockZPosition::inPlay(rb->position(), {})) return false;
  }
  return true;
}

// Returns true only when the ball had to be brought back; a ball still in play is left where it
// lies, and the hand is not offered.
bool CueController::returnCueBall(bool inHand) {
  if (cueBallInPlay()) return false;
  GameSession& g = gm();
  if (auto* rb = gameObject().getComponent<rigidbody::Rigidbody>()) {
    // A body switched off under an object that is on comes back through its component.
    if (gameObject().activeInHierarchy() && rb->motionState() == physics::MotionState::Disabled) rb->setEnabled(false);
    // The body is enabled before the re-spot, which sets its velocities, constraints and position.
    rb->setEnabled(true);
  }
  getNewWhiteBallPosition(true);
  if (inHand) {
    frameOf(g).hasCueInHand = true;
    if (ballHand) {
      ballHand->setActive(true);
      Vector3 b = gameObject().position();
      ballHand->setPosition({b.x, b.y, ballHand->position().z});
    }
  }
  return true;
}

void CueController::callPocket() {
  if (GameControllerScript* c = clock()) c->showMessage(StaticStrings::callPocket);
  for (auto& b : callPocketsButtons) {
    if (!b) continue;
    b->setActive(true);
    // White clears any tint the button was left with.
    if (auto* img = b->getComponent<engine::Image>()) img->color = Color::white();
    if (auto* a = b->getComponent<engine::Animation>()) a->play("CallPocketShowAnimation");
  }
}

void CueController::hidePocketButtons() {
  for (auto& b : callPocketsButtons)
    if (b) b->setActive(false);
}

// Only the markers go; calledPocketID is untouched, so the rules still judge by the pocket last
// called.
void CueController::hideCalledPockets() {
  for (auto& b : calledPockets)
    if (b) b->setActive(false);
}

// Sweeps the cue ball along the aim and draws what it meets first. Once the sweep is made,
// ballCollideFirst ends up true only by way of drawLine; the other outcomes clear it. The early
// returns before the sweep leave it as it was.
void CueController::drawTargetLines() {
  if (ballsInMovement || !posDetector) return;
  rigidbody::PhysicsWorld* w = rigidbody::PhysicsWorld::of(engine());
  if (!w) return;
  Vector3 ball = gameObject().position();
  // The aim runs from posDetector through the ball: a detector at (-1, 0) and a ball at (0, 0)
  // give (1, 0). Dropping z keeps it in the plane of the table.
  Vector3 u = ball - posDetector->position();
  u.z = 0;
  u = u.normalized();
  Vector3 linePos{ball.x, ball.y, guide::kGuideZ};
  if (lineRenderer) {
    if (lineRenderer->positionCount() != 2) lineRenderer->setPositionCount(2);
    lineRenderer->setPosition(0, linePos);
  }
  ray = {ball, u};
  // A sphere is swept rather than a thin ray, so the distance is how far the centre travels before
  // contact, and endPosition is where the centre then stands. A thin ray would miss balls that are
  // only clipped.
  hitInfo = w->sphereCast(ball, u, radius, 10.0f, layerMask, false);
  if (!hitInfo) {
    // Nothing within reach of the guide: no ball is first, whatever the last aim showed, or a
    // shot struck now would be corrected onto that aim's contact point.
    ballCollideFirst = false;
    return;
  }
  endPosition = ball + u * hitInfo->distance;
  endPosition.z = guide::kGuideZ;
  if (circle) circle->setPosition(endPosition);
  if (lineRenderer) lineRenderer->setPosition(1, endPosition);
  auto outline = [&](bool on) {
    if (circle)
      for (auto* r : circle->getComponents<engine::Renderer>()) r->setEnabled(on);
  };
  auto sideLines = [&](bool on) {
    if (lineRenderer2) lineRenderer2->setEnabled(on);
    if (lineRenderer3) lineRenderer3->setEnabled(on);
  };
  // A hit on something other than a ball, such as a cushion, shows the outline but no side lines,
  // as there is no object ball to send on.
  if (hitInfo->tag.find("Ball") == std::string::npos) {
    if (wrongBall) wrongBall->setActive(false);
    outline(true);
    ballCollideFirst = false;
    sideLines(false);
    return;
  }
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  int n = rules::ballNumber(hitInfo->tag);
  // ownSolids is this side's group. When isServer is false the aim is the other side's, so the
  // group is reversed: ownSolids true then means the aim is for stripes.
  bool aimingOwnsSolids = isServer ? frame.ownSolids : !frame.ownSolids;
  if (guide::isWrongBall(n, frame.playersHaveTypes, aimingOwnsSolids)) {
    if (wrongBall) {
      wrongBall->setActive(true);
      // The marker sits on the struck ball itself, not at the contact position where the outline
      // would be.
      wrongBall->setPosition({hitInfo->objectPosition.x, hitInfo->objectPosition.y, guide::kGuideZ});
    }
    outline(false);
    ballCollideFirst = false;
    sideLines(false);
    return;
  }
  drawLine(linePos);
}

// Relies on the hitInfo and endPosition that drawTargetLines has just set, and brings back the
// outline that an earlier wrong-ball aim may have hidden.
void CueController::drawLine(Vector3 linePos) {
  if (wrongBall) wrongBall->setActive(false);
  if (circle)
    for (auto* r : circle->getComponents<engine::Renderer>()) r->setEnabled(true);
  GameSession& g = gm();
  guide::SideLines s = guide::sideLines(linePos, endPosition, hitInfo->objectPosition, g.profile.cueAim);
  if (lineRenderer3) lineRenderer3->setPositions({s.objectBall[0], s.objectBall[1]});
  if (lineRenderer2) lineRenderer2->setPositions({s.cueBall[0], s.cueBall[1]});
  // Set outside the showTargetLines test because the flag affects the shot as well as the picture;
  // hiding the lines must not change how a strike is corrected.
  ballCollideFirst = true;
  if (frameOf(g).showTargetLines) {
    if (lineRenderer2) lineRenderer2->setEnabled(true);
    if (lineRenderer3) lineRenderer3->setEnabled(true);
  }
}

}  // namespace rl
