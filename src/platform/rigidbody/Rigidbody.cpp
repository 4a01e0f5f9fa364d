/*
 * Keeps a scene object and its ball in the physics world in step. After awake has created the
 * ball, the world calls pushToBody before each step and pullFromBody after it; lastSynced_ tells a
 * move by game code from one by the simulation. Without a world live() is null: changes to the
 * body are dropped, and reads fall back on the object, the settings or a default.
 */
#include "platform/rigidbody/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/engine/Engine.h"
#include "platform/rigidbody/PhysicsWorld.h"

namespace rl::rigidbody {

using physics::Vec3;

Rigidbody::~Rigidbody() {
  if (PhysicsWorld* w = live()) {
    w->world().setEnabled(id_, false);  // the world keeps ids stable, so the body is only switched off
    // The world calls through these bare pointers on each step, so this one must be gone from the
    // list before the component is.
    auto& v = w->bodies_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
}

void Rigidbody::awake() {
  PhysicsWorld* w = PhysicsWorld::of(engine());
  if (!w) {
    std::fprintf(stderr, "physics: \"%s\" has a rigid body but its scene has no physics world\n",
                 gameObject().name.c_str());
    return;
  }
  physics::BallDesc d;
  d.position = Vec3(gameObject().position());
  d.radius = radius;
  d.mass = mass;
  d.material = material;
  d.layer = gameObject().layer;
  d.tag = gameObject().tag;
  d.userData = w->handleFor(gameObject());
  d.constraints = constraints;
  d.maxAngularVelocity = maxAngularVelocity;
  d.sleepLinearSq = sleepLinearSq;
  d.sleepAngular = sleepAngular;
  id_ = w->world().addBall(d);
  world_ = w;
  w->bodies_.push_back(this);
  // Starts at the object's place, so the first pushToBody counts no placement unless the object
  // has moved since.
  lastSynced_ = gameObject().position();
}

void Rigidbody::onEnable() {
  if (PhysicsWorld* w = live()) {
    w->world().setEnabled(id_, true);
    pushToBody();
  }
}

void Rigidbody::onDisable() {
  if (PhysicsWorld* w = live()) w->world().setEnabled(id_, false);
}

Vector3 Rigidbody::position() const {
  return live() ? live()->world().position(id_).toFloat() : gameObject().position();
}

void Rigidbody::setPosition(Vector3 p) {
  ++placements_;
  gameObject().setPosition(p);
  // Read back from the object instead of taken from p: pushToBody compares with what the object
  // reports, and a rounded value would otherwise count as a second move.
  lastSynced_ = gameObject().position();
  if (PhysicsWorld* w = live()) w->world().setPosition(id_, Vec3(p));
}

void Rigidbody::setVelocity(Vector3 v) {
  if (PhysicsWorld* w = live()) w->world().setVelocity(id_, Vec3(v));
}
void Rigidbody::setAngularVelocity(Vector3 v) {
  if (PhysicsWorld* w = live()) w->world().setAngularVelocity(id_, Vec3(v));
}
void Rigidbody::setMaxAngularVelocity(float r) {
  maxAngularVelocity = r;
  if (PhysicsWorld* w = live()) w->world().setMaxAngularVelocity(id_, r);
}
void Rigidbody::addForceAtPosition(Vector3 impulse, Vector3 point) {
  if (PhysicsWorld* w = live()) {
    // If the object was just moved, the body must follow first: the spin an impulse gives depends
    // on where the point lies from the ball's centre.
    pushToBody();
    w->world().applyImpulseAtPoint(id_, Vec3(impulse), Vec3(point));
  }
}
void Rigidbody::sleep() {
  if (PhysicsWorld* w = live()) w->world().sleep(id_);
}
void Rigidbody::wakeUp() {
  if (PhysicsWorld* w = live()) w->world().wakeUp(id_);
}
void Rigidbody::setConstraints(unsigned c) {
  constraints = c;
  if (PhysicsWorld* w = live()) w->world().setConstraints(id_, c);
}
unsigned Rigidbody::getConstraints() const { return live() ? live()->world().constraints(id_) : constraints; }
void Rigidbody::setLayer(int layer) {
  gameObject().layer = layer;
  if (PhysicsWorld* w = live()) w->world().setLayer(id_, layer);
}
physics::MotionState Rigidbody::motionState() const {
  return live() ? live()->world().motionState(id_) : physics::MotionState::Disabled;
}

void Rigidbody::pushToBody() {
  PhysicsWorld* w = live();
  if (!w) return;
  Vector3 now = gameObject().position();
  if (now != lastSynced_) {
    ++placements_;
    w->world().setPosition(id_, Vec3(now));
    lastSynced_ = now;
  }
}

void Rigidbody::pullFromBody(double dt) {
  PhysicsWorld* w = live();
  if (!w || !w->world().enabled(id_)) return;
  // A body that went to sleep is pulled once more (it may have moved in the tick that put it
  // to sleep), then left alone until it wakes.
  const bool asleep = w->world().isSleeping(id_);
  // Over ticks awake, asleep, asleep the object is pulled, pulled, then skipped; the next tick
  // awake clears the flag.
  if (asleep && pulledAsleep_) return;
  pulledAsleep_ = asleep;
  gameObject().setPosition(w->world().position(id_).toFloat());
  lastSynced_ = gameObject().position();
  // The world keeps no orientation; the picture turns with the spin so rolling shows.
  Vec3 spin = w->world().angularVelocity(id_);
  double rate = spin.length();
  if (rate > 1e-9) {
    // At 10 rad/s and a tick of 0.02 s this is 0.2 rad, about 11.5 degrees. The turn goes in front
    // of the old rotation, so it is about the world's axes; normalising keeps rounding from
    // building up over many ticks.
    float degrees = static_cast<float>(rate * dt) * kRad2Deg;
    Quaternion q = Quaternion::angleAxis(degrees, spin.toFloat()) * gameObject().rotation();
    gameObject().setRotation(q.normalized());
  }
}

}  // namespace rl::rigidbody
