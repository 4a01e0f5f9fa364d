#include "table/SmallTableParts.h"

#include "platform/engine/Engine.h"
#include "platform/rigidbody/Rigidbody.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"
#include "table/AimGuideGeometry.h"
#include "table/BallBodies.h"
#include "table/CueController.h"
#include "table/TableControls.h"

namespace rl {

using engine::GameObject;

void CueSpinShow::onPointerDown(const engine::PointerEvent&) {
  // The panel shows itself once it knows spin may be set now: a face put up first would stay
  // up, dead, for the watcher or while the balls run.
  if (GameObject* big = bigCueSpin.get())
    if (auto* spin = big->getComponent<SpinController>()) spin->open();
}

void CueSpinBackgroundController::onPointerUp(const engine::PointerEvent&, bool) {
  // A tap beside the face closes the panel; on the lift, so the touch never reaches the aim.
  if (SpinController* s = spin.get()) s->hideController();
}

void CueMiniRotaion::onPointerDown(const engine::PointerEvent&) {
  if (!isFirst) {
    isFirst = true;  // the first drag after the table opens only arms the wheel
    return;
  }
  if (CueController* c = cueController.get()) c->IsMiniRotaion = true;
}

void CueMiniRotaion::onPointerUp(const engine::PointerEvent&, bool) {
  // Cleared on every release, including that of the first press, which never set it.
  if (CueController* c = cueController.get()) c->IsMiniRotaion = false;
}

void FindNewWhiteBallPosition::findNewPosition() {
  GameObject* white = sceneObjects().whiteBall.get();
  if (!white) return;
  if (auto* rb = white->getComponent<rigidbody::Rigidbody>()) {
    rb->setVelocity({});
    rb->setAngularVelocity({});
    rb->setConstraints(physics::kFreezePositionZ);
  }
  newPos = {0, -0.69f, -0.24f};
  gameObject().setPosition(newPos);
  findNew = true;
}

void FindNewWhiteBallPosition::update() {
  if (!findNew) return;
  // Bounded by the cue ball's drag limits, so a crowded line cannot walk it off the table.
  if (triggerCollides && newPos.x > -5.165f) {
    newPos.x -= 0.1f;
    gameObject().setPosition(newPos);
    return;
  }
  findNew = false;
  GameObject* white = sceneObjects().whiteBall.get();
  if (!white) return;
  white->setActive(true);
  if (auto* rb = white->getComponent<rigidbody::Rigidbody>()) rb->setPosition(newPos);
  if (auto* l = white->getComponent<LockZPosition>()) l->ballActive = true;
  if (GameObject* hand = ballHand.get()) hand->setPosition({newPos.x, newPos.y, hand->position().z});
}

void FindNewWhiteBallPosition::onTriggerEnter(const engine::ContactInfo& c) {
  // Matches any tag containing "Ball", so contacts with other things do not move the search on.
  if (c.otherTag.find("Ball") != std::string::npos) triggerCollides = true;
}

void FindNewWhiteBallPosition::onTriggerExit(const engine::ContactInfo& c) {
  if (c.otherTag.find("Ball") != std::string::npos) triggerCollides = false;
}

void CircleLineRenderer::start() {
  lineRenderer = gameObject().getComponent<engine::LineRenderer>();
  float r = 0.19f;
  if (GameObject* w = engine().find("WhiteBall"))
    if (auto* rb = w->getComponent<rigidbody::Rigidbody>()) r = rb->radius;
  // Slightly inside the ball's edge: a radius of 0.19 gives 0.1805. The points are in local space,
  // so the circle follows its object without being rebuilt.
  xradius = yradius = 0.95f * r;
  if (engine::LineRenderer* l = lineRenderer.get()) {
    l->useWorldSpace = false;
    l->setPositions(guide::circlePoints(segments, xradius, yradius));
  }
}

}  // namespace rl
