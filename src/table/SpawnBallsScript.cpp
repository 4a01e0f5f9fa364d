/*
 * Sets up the sixteen balls, carries their state to the other side and decides when a shot is
 * over. start() fills three parallel lists indexed by ball number, with the cue ball at 0, and the
 * room owner's rack is raised to the other player, who puts it out with placeRack(). During a shot
 * fixedUpdate() streams snapshots from the acting side, while update() watches for rest and for
 * shots that run out of time. A finished shot goes to endShot() and an overdue one to
 * endOverdueShot(); both settle the balls with holdSentState() before the final snapshot is taken.
 */
#include "table/SpawnBallsScript.h"

#include "platform/rigidbody/PhysicsWorld.h"
#include "rules/RackLayout.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"
#include "table/BallBodies.h"
#include "table/FrameState.h"
#include "table/TableControls.h"

namespace rl {

using engine::GameObject;

namespace {
GameSession& gm() { return session(); }
}  // namespace

void SpawnBallsScript::start() {
  GameSession& g = gm();
  GameObject* white = whiteBallObject.get();
  // Without the cue ball nothing is set up: the lists stay as they are and no rack is raised.
  if (!white) return;
  white->tag = "WhiteBall";
  balls.assign(16, {});
  rigidbodies.assign(16, {});
  enabledScripts.assign(16, {});
  balls[0] = white;
  rigidbodies[0] = white->getComponent<rigidbody::Rigidbody>();
  enabledScripts[0] = white->getComponent<LockZPosition>();
  sceneObjects().whiteBall = white;
  if (rigidbodies[0]) rigidbodies[0]->setMaxAngularVelocity(kBallSpinCap);
  // A controller linked in the scene is kept; otherwise the one on the cue ball is used.
  if (!cueControllerScript) cueControllerScript = white->getComponent<CueController>();

  std::array<Vector3, 15> rack{};
  // With no random source given, the fallback returns the low end of each range, so the rack comes
  // out the same every time.
  if (g.match.roomOwner)
    rack = rack::rackPositions(
        ballTemplatePosition, ballRadius, uniform ? uniform : [](int lo, int) { return lo; });
  std::vector<Vector3> sent;
  for (int n = 1; n <= 15; ++n) {
    // Without ownership of the room the real places aren't taken from here: the balls wait,
    // switched off, at the template's position until placeRack().
    Vector3 at = g.match.roomOwner ? rack[static_cast<size_t>(n - 1)] : ballTemplatePosition;
    engine::Prefab p = ballTemplate;
    p.name = "Ball" + std::to_string(n);
    // The tag is set before the template's own build runs, so that build can already tell which
    // ball it is making.
    GameObject* b = engine().instantiate({p.name,
                                          [&, n](GameObject& o) {
                                            o.tag = "Ball" + std::to_string(n);
                                            if (ballTemplate.build) ballTemplate.build(o);
                                          }},
                                         at);
    balls[static_cast<size_t>(n)] = b;
    rigidbodies[static_cast<size_t>(n)] = b->getComponent<rigidbody::Rigidbody>();
    enabledScripts[static_cast<size_t>(n)] = b->getComponent<LockZPosition>();
    if (rigidbodies[static_cast<size_t>(n)]) rigidbodies[static_cast<size_t>(n)]->setMaxAngularVelocity(kBallSpinCap);
    if (!g.match.roomOwner) b->setActive(false);
    sent.push_back(at);
  }
  sceneObjects().balls = balls;
  if (g.match.roomOwner) {
    // sent[0] is ball 1: the cue ball isn't part of the rack message.
    if (CueController* c = cc()) c->raise<MatchEvent::Rack>({sent});
  } else if (g.match.rackNumber == 0 || g.match.rackNumber != g.match.rackPlaced) {
    // Reached when no rack is numbered yet or the current one hasn't been put out. If it already
    // has, the balls stay off until update() sees a new number.
    placeRack();
  }
}

void SpawnBallsScript::placeRack() {
  GameSession& g = gm();
  // Marked as placed first, so update() doesn't put the same rack out again on the next frame.
  g.match.rackPlaced = g.match.rackNumber;
  // Position k belongs to ball k + 1, since balls[0] is the cue ball. The loop stops at the
  // shorter list, so a short message leaves the remaining balls untouched.
  for (size_t k = 0; k < g.match.initPositions.size() && k + 1 < balls.size(); ++k) {
    GameObject* b = balls[k + 1].get();
    if (!b) continue;
    b->setActive(true);
    if (auto* rb = rigidbodies[k + 1].get())
      rb->setPosition(g.match.initPositions[k]);
    else
      b->setPosition(g.match.initPositions[k]);
  }
}

// Each ball takes three entries: position, velocity and spin. Ball 5 is at 15, 16 and 17, and
// sixteen balls make the 48 reserved. A missing ball still adds three zero vectors, otherwise all
// the later ones would shift.
Snapshot SpawnBallsScript::snapshot() const {
  Snapshot s;
  s.reserve(48);
  for (size_t i = 0; i < balls.size(); ++i) {
    rigidbody::Rigidbody* rb = i < rigidbodies.size() ? rigidbodies[i].get() : nullptr;
    GameObject* b = balls[i].get();
    // A body switched off takes no part in the shot, whatever motion it was left with.
    const bool moves = rb && rb->motionState() != physics::MotionState::Disabled;
    s.push_back(rb ? rb->position() : b ? b->position() : Vector3{});
    s.push_back(moves ? rb->velocity() : Vector3{});
    s.push_back(moves ? rb->angularVelocity() : Vector3{});
  }
  return s;
}

void SpawnBallsScript::sendData() {
  if (CueController* c = cc()) c->raise<MatchEvent::ShotSnapshot>({snapshot()});
}

// Balls that are switched off or no longer active are passed over. The rest must have exactly zero
// velocity and spin; there is no tolerance, so a slowly creeping ball still counts as moving.
bool SpawnBallsScript::allAtRest() const {
  for (size_t i = 0; i < balls.size(); ++i) {
    LockZPosition* l = i < enabledScripts.size() ? enabledScripts[i].get() : nullptr;
    rigidbody::Rigidbody* rb = i < rigidbodies.size() ? rigidbodies[i].get() : nullptr;
    if (!l || !l->ballActive || !rb || !l->gameObject().activeInHierarchy()) continue;
    if (rb->velocity() != Vector3{} || rb->angularVelocity() != Vector3{}) return false;
  }
  return true;
}

void SpawnBallsScript::fixedUpdate() {
  CueController* c = cc();
  if (!c || !c->ballsInMovement) return;
  // The counter runs from 0 to 15 and a snapshot goes out at 1, so one in sixteen physics steps is
  // sent. From the 2 that endShot() leaves, the first comes on the sixteenth step.
  if (a == 1 && c->canRun && c->isServer) sendData();
  a = a >= 15 ? 0 : a + 1;
}

void SpawnBallsScript::update() {
  CueController* c = cc();
  if (!c) return;
  GameSession& g = gm();
  // The owner's rack for this frame, come after the table opened: put out before the break.
  if (!g.match.roomOwner && !g.match.offlineMode && g.match.rackNumber != g.match.rackPlaced && !frameOf(g).ballsStruck)
    placeRack();
  const double now = engine().time();
  if (!c->isServer && c->opponentStruckAt >= 0 && now - c->opponentStruckAt > c->shotSeconds(false)) {
    // A replay that never comes to rest (or a stream that stopped) is reported as at rest once
    // a turn's time has gone: the shooter judges on its own table, and this side waits for that.
    c->raise<MatchEvent::RestReported>({});
    c->opponentShotStart = false;
    // Negative means no strike is being timed, so the timeout reports only once per shot.
    c->opponentStruckAt = -1;
    updatesCount = 0;
  }
  if (!c->isServer && c->opponentShotStart) {
    // More than ten updates have to pass first: just after the strike the balls may not have begun
    // to move here, and the table would look at rest.
    if (allAtRest() && updatesCount > 10) {
      c->raise<MatchEvent::RestReported>({});
      c->opponentShotStart = false;
      c->opponentStruckAt = -1;
      updatesCount = 0;
    }
    updatesCount += 1;
  }
  // The acting side's own limit. It comes before the normal rest check and returns, so one update
  // can't end the same shot twice.
  if ((g.match.offlineMode || c->isServer) && c->dataSent && c->struckAt >= 0 &&
      now - c->struckAt > c->shotSeconds(true)) {
    endOverdueShot();
    return;
  }
  // Rest is looked at on every tenth update only.
  updateCount = (updateCount + 1) % 10;
  if (updateCount != 0 || !c->dataSent || !allAtRest()) return;
  // Judged once both tables are at rest: a watcher whose replay ran dry reports early, and a
  // judgement before this table's last drop would miss it (a scratch passing as a clean shot).
  if (!g.match.offlineMode && !c->opponentBallsStoped && !c->restReported) return;
  endShot();
}

// Reading a position gives floats, while the physics world computes in doubles. Writing the read
// value back leaves the world with the very numbers snapshot() sends, so both tables can go on
// from the same state. Balls that are out of play or switched off are left alone.
void SpawnBallsScript::holdSentState() {
  for (size_t i = 0; i < balls.size(); ++i) {
    LockZPosition* l = i < enabledScripts.size() ? enabledScripts[i].get() : nullptr;
    rigidbody::Rigidbody* rb = i < rigidbodies.size() ? rigidbodies[i].get() : nullptr;
    if (!l || !l->ballActive || !rb || !rb->attached() || rb->motionState() == physics::MotionState::Disabled) continue;
    const Vector3 p = rb->position();
    if (LockZPosition::inPlay(p, rb->velocity())) rb->setPosition(p);
  }
  // The next shot shouldn't start from contacts remembered from this one.
  if (rigidbody::PhysicsWorld* w = rigidbody::PhysicsWorld::of(engine())) w->world().forgetContacts();
}

void SpawnBallsScript::endShot() {
  CueController* c = cc();
  GameSession& g = gm();
  holdSentState();
  if (!g.match.offlineMode && !c->opponentBallsStoped) {
    // Only the rest report has arrived, so the shot is judged now by checkShot(). The report is
    // used up first, so it can't count for the next shot.
    c->restReported = false;
    c->checkShot();
    if (!c->opponentBallsStoped) return;  // the frame is over
  }
  c->ballsInMovement = false;
  c->canRun = false;
  a = 2;
  c->dataSent = false;
  c->struckAt = -1;
  // The cue goes back over the cue ball; its own depth is kept.
  if (GameObject* cue = c->cue.get()) {
    Vector3 w = c->gameObject().position();
    cue->setPosition({w.x, w.y, cue->position().z});
  }
  // Offline the hand-over below has shown the fault already; later, this would read the next
  // turn's facts.
  if (!g.match.offlineMode) invoke("showLines", 0.1, [this] { showLines(); });
  c->shotMyTurnDone = false;
  // Taken once, so the other player and the observer get the same state.
  const Snapshot last = snapshot();
  c->raise<MatchEvent::FinalSnapshot>({last});
  if (!g.match.offlineMode && CueController::finalSnapshotObserver) CueController::finalSnapshotObserver(last, true);
  if (g.match.offlineMode) c->setTurnOffline(true);
}

void SpawnBallsScript::endOverdueShot() {
  CueController* c = cc();
  GameSession& g = gm();
  // Cleared at once, because update() would otherwise find the shot overdue again on the next
  // frame.
  c->struckAt = -1;
  // Asked before the loop below stops the balls; afterwards the answer would be yes in every case.
  const bool cameToRest = allAtRest();
  for (size_t i = 0; i < balls.size(); ++i) {
    LockZPosition* l = i < enabledScripts.size() ? enabledScripts[i].get() : nullptr;
    rigidbody::Rigidbody* rb = i < rigidbodies.size() ? rigidbodies[i].get() : nullptr;
    if (!l || !l->ballActive || !rb) continue;
    rb->setVelocity({});
    rb->setAngularVelocity({});
    rb->sleep();
  }
  holdSentState();
  // At rest here, only the watcher's word missing, or the black down: the shot is judged as
  // it lies, by the usual end of shot.
  if (cameToRest || g.match.iWon || g.match.iLost) {
    endShot();
    return;
  }
  a = 2;
  if (GameObject* cue = c->cue.get()) {
    Vector3 w = c->gameObject().position();
    cue->setPosition({w.x, w.y, cue->position().z});
  }
  const Snapshot last = snapshot();
  c->raise<MatchEvent::FinalSnapshot>({last});
  if (!g.match.offlineMode && CueController::finalSnapshotObserver) CueController::finalSnapshotObserver(last, true);
  // Balls were still rolling at the limit, so the controller handles a timeout here instead of
  // endShot()'s judgement. The stopped positions have already been sent.
  c->shotTimedOut();
}

// Passes the result of the shot on: the turn is kept without a fault and handed over with one.
// endShot() calls it 0.1 s later, and only online.
void SpawnBallsScript::showLines() {
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  CueController* c = cc();
  if (!c) return;
  Vector3 cuePos = c->cue ? c->cue->position() : Vector3{};
  if (!frame.wasFault) {
    c->raise<MatchEvent::TurnKept>({cuePos});
  } else {
    // A fault without a message still passes the turn, just silently. With one, the text is raised
    // before TurnPassed, so it goes out ahead of the change of turn.
    if (!frame.faultMessage.empty()) {
      if (auto* clock = sceneRef<GameControllerScript>().get()) clock->showMessage(frame.faultMessage);
      c->raise<MatchEvent::Fault>({frame.faultMessage});
    }
    c->raise<MatchEvent::TurnPassed>({cuePos});
  }
  // Emptied in both cases, so the text can't turn up again after a later shot.
  frame.faultMessage.clear();
}

}  // namespace rl
