#pragma once
// The billiards world as a scene sees it: a component that owns the simulation, steps it once
// per fixed step of the loop, moves the objects of its bodies, and hands the step's trigger and
// collision notifications to the objects' components after the step.

#include <optional>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/physics/World.h"

namespace rl::rigidbody {

class Rigidbody;

struct SphereCastHit {
  engine::Ref<engine::GameObject> object;  // empty for a collider without an object
  std::string tag;
  float distance = 0;  // travel of the sphere's centre to first touch
  Vector3 point;       // contact point
  Vector3 normal;
  Vector3 objectPosition;
  bool isTrigger = false;
};

class PhysicsWorld : public engine::Component, public engine::PhysicsStepper {
 public:
  explicit PhysicsWorld(physics::WorldSettings settings = {});
  ~PhysicsWorld() override;

  // The world of the running scene, or null.
  static PhysicsWorld* of(engine::Engine& e);

  physics::World& world() { return world_; }
  const physics::World& world() const { return world_; }

  // Object for a simulation object's user data (set by the components of this folder).
  engine::GameObject* objectOf(std::uintptr_t userData) const;
  std::uintptr_t handleFor(engine::GameObject& obj);

  // First collider hit by a sphere swept from origin along direction, world units.
  std::optional<SphereCastHit> sphereCast(Vector3 origin, Vector3 direction, float radius, float maxDistance,
                                          uint32_t layerMask = 0xffffffffu, bool hitTriggers = true) const;
  // The same cast asked again each tick from one place: the table's fixed shapes are kept in memo.
  std::optional<SphereCastHit> sphereCast(physics::World::RepeatedCast& memo, Vector3 origin, Vector3 direction,
                                          float radius, float maxDistance, uint32_t layerMask, bool hitTriggers) const;

  void awake() override;

  // engine::PhysicsStepper
  void step(double seconds) override;
  void dispatchNotifications() override;

 private:
  friend class Rigidbody;
  std::optional<SphereCastHit> hitOf(const std::optional<physics::CastHit>& hit) const;
  physics::World world_;
  std::vector<engine::Ref<engine::GameObject>> objects_;  // user data n refers to objects_[n - 1]
  std::vector<Rigidbody*> bodies_;
};

}  // namespace rl::rigidbody
