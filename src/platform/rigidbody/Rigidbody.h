#pragma once
// A ball's rigid body: a sphere in the billiards world that follows and drives its object.
// Settings take effect when the component wakes; the operations act on the live body.

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/physics/World.h"
#include "platform/rigidbody/PhysicsWorld.h"

namespace rl::rigidbody {

class PhysicsWorld;

class Rigidbody : public engine::Component {
 public:
  ~Rigidbody() override;

  // Settings read at wake-up.
  float radius = 0.19f;
  float mass = 0.06f;
  physics::Material material{0.06, 0.95};
  unsigned constraints = physics::kFreezePositionZ;
  float maxAngularVelocity = static_cast<float>(physics::BallDesc{}.maxAngularVelocity);
  float sleepLinearSq = 0.005f, sleepAngular = 0.25f;

  void awake() override;
  void onEnable() override;
  void onDisable() override;

  bool attached() const { return live() != nullptr; }
  physics::BodyId id() const { return id_; }

  Vector3 position() const;
  void setPosition(Vector3 p);  // moves the object too
  Vector3 velocity() const;
  void setVelocity(Vector3 v);
  Vector3 angularVelocity() const;
  void setAngularVelocity(Vector3 w);
  void setMaxAngularVelocity(float radPerSecond);
  // An impulse (mass x units/s) at a world point; off the centre it spins the ball.
  void addForceAtPosition(Vector3 impulse, Vector3 worldPoint);
  void sleep();
  void wakeUp();
  bool isSleeping() const;
  void setConstraints(unsigned c);
  unsigned getConstraints() const;
  // Moves the body to a physics layer (the object's layer follows).
  void setLayer(int layer);
  physics::MotionState motionState() const;
  // Counts the times code moved the body (not its own motion), so guards can tell a jump
  // placed by the game from one the simulation made.
  uint64_t placements() const { return placements_; }

 private:
  friend class PhysicsWorld;
  // Called by the world after each step: the object follows the body, and turns with its spin.
  void pullFromBody(double dt);
  // Called before each step: the body follows an object that game code moved.
  void pushToBody();

  PhysicsWorld* live() const;
  engine::Ref<PhysicsWorld> world_;
  physics::BodyId id_ = 0;
  Vector3 lastSynced_;
  uint64_t placements_ = 0;
  bool pulledAsleep_ = false;
};

// The reads the table makes of every ball in every tick, inline.
inline PhysicsWorld* Rigidbody::live() const { return world_.get(); }
inline Vector3 Rigidbody::velocity() const { return live() ? live()->world().velocity(id_).toFloat() : Vector3{}; }
inline Vector3 Rigidbody::angularVelocity() const {
  return live() ? live()->world().angularVelocity(id_).toFloat() : Vector3{};
}
inline bool Rigidbody::isSleeping() const { return live() ? live()->world().isSleeping(id_) : true; }

}  // namespace rl::rigidbody
