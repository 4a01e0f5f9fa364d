#include "table/BallBodies.h"

#include <cmath>

#include "platform/rigidbody/PhysicsWorld.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"
#include "table/CueController.h"
#include "table/EightBallRules.h"
#include "table/FrameState.h"
#include "table/TableDisplays.h"

namespace rl {

using engine::GameObject;

namespace {
GameSession& gm() { return session(); }
float absSum(Vector3 v) { return std::abs(v.x) + std::abs(v.y) + std::abs(v.z); }
// Contact loudness goes with speed; at this scale a ball from a full-power strike (25.8
// units/s) is as loud as the clip allows and a gentle roll stays soft.
constexpr float kLoudness = 0.35f;
constexpr float kBallZ = -0.24f;  // a ball's centre on the cloth
}  // namespace

void LockZPosition::start() {
  rigid = gameObject().getComponent<rigidbody::Rigidbody>();
  if (GameObject* g = engine().find("PottedBalls")) pottedBallsDisplay = g->getComponent<PottedBallsDisplay>();
  audioSources.clear();
  for (auto* a : gameObject().getComponents<engine::AudioSource>()) audioSources.emplace_back(a);
}

bool LockZPosition::isShooter() const {
  CueController* c = sceneRef<CueController>().get();
  return gm().match.offlineMode || !c || c->isServer;
}

void LockZPosition::play(size_t i, float volume) {
  if (i >= audioSources.size() || !audioSources[i]) return;
  if (volume >= 0) audioSources[i]->setVolume(volume);
  audioSources[i]->play();
}

void LockZPosition::update() {
  rigidbody::Rigidbody* rb = rigid.get();
  if (!rb) return;
  bool slow = rb->velocity().sqrMagnitude() < minVelocity && rb->angularVelocity().magnitude() < minAngularVelocity;
  if (ballActive && slow && !rb->isSleeping()) rb->sleep();
  if (ballMoved && !audioDisabled && slow) {
    if (audioSources.size() > 3 && audioSources[3]) audioSources[3]->stop();
    audioDisabled = true;
  }
}

void LockZPosition::onTriggerEnter(const engine::ContactInfo& info) {
  if (potted || info.otherTag.find("Pot") == std::string::npos) return;
  const bool cue = rules::isCueBall(gameObject().tag);
  if (cue && !ballActive) return;  // still falling from the last drop
  play(1);
  if (!isShooter()) {
    // Between two snapshots the watcher's own simulation can drop a ball the shooter's kept.
    unconfirmed_ = true;
    if (!cue) potted = true;
    if (cue)
      DisableWhiteBall();
    else
      fall();
    return;
  }
  enterPocket(info.otherTag);
}

void LockZPosition::enterPocket(const std::string& triggerTag) {
  const std::string& tag = gameObject().tag;
  auto outcome = rules::applyPocketEntry(gm(), tag, triggerTag, potted, isShooter());
  firstBallPot = true;
  if (outcome == rules::PocketEntry::CueBall) {
    DisableWhiteBall();
  } else if (outcome == rules::PocketEntry::ObjectBall) {
    potted = true;
    DisableBall(tag);
  }
}

bool LockZPosition::inPlay(Vector3 position, Vector3 velocity) {
  // A ball in play is held at the cloth's height; a drop frees it and sends it down at once.
  return std::abs(position.z - kBallZ) < 1e-4f && std::abs(velocity.z) < 1e-6f;
}

void LockZPosition::followShooter(bool inPlayThere) {
  const bool cue = rules::isCueBall(gameObject().tag);
  if (inPlayThere) {
    // The shooter's cue ball also comes back when its foul re-spots it.
    if (unconfirmed_ || (cue && !ballActive)) restore();
    return;
  }
  if (unconfirmed_) {
    unconfirmed_ = false;
    const std::string& tag = gameObject().tag;
    const bool wasPotted = potted;
    rules::applyPocketEntry(gm(), tag, "Pot", false, false);
    potted = wasPotted;
    firstBallPot = true;
    if (!cue) afterObjectDrop();
  } else if (ballActive && !potted) {
    enterPocket("Pot");
  }
}

void LockZPosition::putInPlay(Vector2 at) {
  if (unconfirmed_ || !ballActive || potted || !gameObject().activeSelf()) restore();
  if (rigidbody::Rigidbody* rb = rigid.get()) {
    rb->setVelocity({});
    rb->setAngularVelocity({});
    rb->setPosition({at.x, at.y, kBallZ});
    rb->sleep();
  } else {
    gameObject().setPosition({at.x, at.y, kBallZ});
  }
}

void LockZPosition::takeOff() {
  const bool cue = rules::isCueBall(gameObject().tag);
  if (!ballActive && !unconfirmed_) {
    if (!cue) potted = true;
    return;
  }
  cancelInvoke();
  unconfirmed_ = false;
  if (cue) {
    // A turn starts with it back on the cloth (CueController::returnCueBall).
    ballActive = false;
    deactiveWhite();
    return;
  }
  if (ballActive) fall();
  cancelInvoke();  // fall's own switch-off: it happens now
  potted = true;
  firstBallPot = true;
  disableMeshRenderer();
  showMessage();  // the rail, in turn with the other drops
}

void LockZPosition::restore() {
  unconfirmed_ = false;
  if (!rules::isCueBall(gameObject().tag)) potted = false;
  ballActive = true;
  cancelInvoke();
  gameObject().setActive(true);
  for (auto* r : gameObject().getComponents<engine::Renderer>()) r->setEnabled(true);
  if (rigidbody::Rigidbody* rb = rigid.get()) {
    rb->setEnabled(true);
    if (rigidbody::PhysicsWorld* w = rigidbody::PhysicsWorld::of(engine()); w && rb->attached())
      w->world().setMaterial(rb->id(), playMaterial_);
    rb->setConstraints(physics::kFreezePositionZ);
  }
}

void LockZPosition::onCollisionEnter(const engine::ContactInfo& info) {
  rigidbody::Rigidbody* rb = rigid.get();
  const std::string& tag = gameObject().tag;
  Vector3 v = rb ? rb->velocity() : Vector3{};
  if (tag.find("Ball") != std::string::npos && info.otherTag == "bumper") play(2, absSum(v) * 0.125f * kLoudness);
  if (tag.find("Ball") != std::string::npos && info.otherTag.find("Ball") != std::string::npos) {
    if (ballActive) {
      Vector3 ov;
      if (GameObject* o = info.other.get())
        if (auto* orb = o->getComponent<rigidbody::Rigidbody>()) ov = orb->velocity();
      play(0, std::min(absSum(v), absSum(ov)) / 10 * kLoudness);
    } else if (!ballInactivePlayedAudio) {
      play(0, 0.6f);
      ballInactivePlayedAudio = true;
    }
  }
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  bool hadFirst = frame.firstBallTouched;
  rules::applyContact(g, tag, info.otherTag, isShooter());
  if (!hadFirst && frame.firstBallTouched && rules::isCueBall(tag)) ballNumber = rules::ballNumber(info.otherTag);
}

void LockZPosition::DisableBall(const std::string&) {
  fall();
  afterObjectDrop();
}

void LockZPosition::fall() {
  ballActive = false;
  if (rigidbody::Rigidbody* rb = rigid.get()) {
    if (rigidbody::PhysicsWorld* w = rigidbody::PhysicsWorld::of(engine()); w && rb->attached()) {
      playMaterial_ = w->world().material(rb->id());
      w->world().setMaterial(rb->id(), material);
    }
    rb->setConstraints(physics::kFreezeNone);
    Vector3 v = rb->velocity();
    rb->setVelocity({v.x, v.y, 5});
  }
  invoke("disableMeshRenderer", 1.0, [this] { disableMeshRenderer(); });
}

void LockZPosition::afterObjectDrop() {
  int n = rules::ballNumber(gameObject().tag);
  if (n >= 1 && n <= 15 && n != 8 && pottedBallsDisplay) pottedBallsDisplay->hidePottedBall(n - 1);
  invoke("showMessage", 3.5, [this] { showMessage(); });
}

void LockZPosition::DisableWhiteBall() {
  ballActive = false;
  if (rigidbody::Rigidbody* rb = rigid.get()) {
    rb->setConstraints(physics::kFreezeNone);
    Vector3 v = rb->velocity();
    rb->setVelocity({v.x, v.y, 5});
  }
  invoke("deactiveWhite", 1.0, [this] { deactiveWhite(); });
}

void LockZPosition::disableMeshRenderer() {
  for (auto* r : gameObject().getComponents<engine::Renderer>()) r->setEnabled(false);
  // Out of sight, the ball leaves the simulation until the rail takes it: lying below the pocket
  // it would meet the next ball down there, which the other device and the judge never see.
  if (rigidbody::Rigidbody* rb = rigid.get(); rb && !ballActive) rb->setEnabled(false);
}

void LockZPosition::showMessage() {
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  double now = engine().time();
  double gap = now - frame.messageTime;
  // The release time is booked now, so a third ball waiting meanwhile queues behind the second.
  double wait = gap <= 2.0 ? 2.0 - gap : 0.0;
  frame.messageTime = static_cast<float>(now + wait);
  if (wait > 0)
    invoke("movePosition", wait, [this] { movePosition(); });
  else
    movePosition();
}

void LockZPosition::movePosition() {
  // Not while a shot runs: one more falling ball changes how the world splits its ticks, and
  // the running shot would end a hair otherwise, by when the drop happened to be put here.
  if (CueController* c = sceneRef<CueController>().get(); c && c->ballsInMovement) {
    invoke("movePosition", 0.2, [this] { movePosition(); });
    return;
  }
  play(3);
  rigidbody::Rigidbody* rb = rigid.get();
  if (rb) {
    rb->setEnabled(true);
    rb->sleep();
    rb->setPosition(railEntrance);
  } else {
    gameObject().setPosition(railEntrance);
  }
  for (auto* r : gameObject().getComponents<engine::Renderer>()) r->setEnabled(true);
  invoke("setBallMoved", 1.0, [this] { setBallMoved(); });
}

void DontGoThroughtThings::start() {
  body_ = gameObject().getComponent<rigidbody::Rigidbody>();
  if (auto* rb = body_.get()) radius = rb->radius * gameObject().lossyScale().x;
  minimumExtent = radius;
  sqrMinimumExtent = minimumExtent * minimumExtent;
  previousPosition = gameObject().position();
}

void DontGoThroughtThings::fixedUpdate() {
  rigidbody::Rigidbody* rb = body_.get();
  if (rb && rb->isSleeping() && rb->placements() == placements_) return;  // resting where it was
  rigidbody::PhysicsWorld* w = rigidbody::PhysicsWorld::of(engine());
  Vector3 now = gameObject().position();
  Vector3 m = now - previousPosition;
  // A ball the game placed (a snapshot, a re-spot, the rail) did not travel there.
  bool placed = rb && rb->placements() != placements_;
  if (rb) placements_ = rb->placements();
  if (rb && w && !placed && m.sqrMagnitude() > sqrMinimumExtent) {
    auto hit = w->sphereCast(previousPosition, m.normalized(), radius, m.magnitude(), layerMask, false);
    if (hit && !hit->isTrigger && hit->tag != gameObject().tag) {
      now = previousPosition + m.normalized() * hit->distance;
      rb->setPosition(now);
    }
  }
  previousPosition = now;
}

void FakeShadowController::start() {
  script = gameObject().getComponent<LockZPosition>();
  if (GameObject* t = engine().find("Table")) table = t;
  if (shadowTemplate.build && !shadow) shadow = engine().instantiate(shadowTemplate, gameObject().position());
}

void FakeShadowController::update() {
  GameObject* s = shadow.get();
  if (!s) return;
  // Hidden while the ball is out of play; the cue ball comes back after a re-spot, and its
  // shadow with it.
  if (script && !script->ballActive) {
    s->setActive(false);
    return;
  }
  if (!s->activeSelf()) s->setActive(true);
  Vector3 b = gameObject().position();
  Vector3 u = table ? (b - table->position()).normalized() : Vector3{};
  s->setPosition({b.x + 0.04f * u.x, b.y + 0.04f * u.y, b.z + 0.04f});
}

}  // namespace rl
