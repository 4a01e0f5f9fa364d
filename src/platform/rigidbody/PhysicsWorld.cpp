/*
 * Binds one physics simulation to the engine: awake installs it as the engine's stepper, step
 * moves data in and out of the simulation, and dispatchNotifications reports the contacts to the
 * objects. Scene objects and simulation bodies are linked by handles, which handleFor hands out
 * and objectOf turns back into objects. Rigidbody components find the world through of and enter
 * themselves in bodies_, so the world has to be awake before they are.
 */
#include "platform/rigidbody/PhysicsWorld.h"

#include <algorithm>

#include "platform/rigidbody/Rigidbody.h"

namespace rl::rigidbody {

using engine::ContactInfo;
using engine::GameObject;

PhysicsWorld::PhysicsWorld(physics::WorldSettings settings) : world_(settings) {}

namespace {
// The world that last became its engine's physics, while it lives: balls ask for it every
// tick, and the answer seldom changes.
thread_local PhysicsWorld* g_installed = nullptr;
}  // namespace

// Another world may have taken over as the engine's physics, so each pointer is cleared only if it
// still names this one.
PhysicsWorld::~PhysicsWorld() {
  if (g_installed == this) g_installed = nullptr;
  if (gameObject().engine().physics() == this) gameObject().engine().setPhysics(nullptr);
}

PhysicsWorld* PhysicsWorld::of(engine::Engine& e) {
  engine::PhysicsStepper* p = e.physics();
  // Compared as base pointers, since that is what the engine holds and with two base classes its
  // address can differ from the PhysicsWorld's. A match saves the dynamic_cast.
  if (g_installed && p == static_cast<engine::PhysicsStepper*>(g_installed)) return g_installed;
  return dynamic_cast<PhysicsWorld*>(p);
}

void PhysicsWorld::awake() {
  engine().setPhysics(this);
  g_installed = this;
  world_.setTick(engine().fixedDeltaTime());
}

GameObject* PhysicsWorld::objectOf(std::uintptr_t userData) const {
  // Handle 0 means no object. With three entries, handle 3 gives objects_[2] and handle 4 gives
  // null.
  if (userData == 0 || userData > objects_.size()) return nullptr;
  return objects_[userData - 1].get();
}

// Entries are never removed, so a handle keeps its meaning while the world lives. Two calls for
// one object give two handles that both lead to it.
std::uintptr_t PhysicsWorld::handleFor(GameObject& obj) {
  objects_.emplace_back(&obj);
  return objects_.size();
}

std::optional<SphereCastHit> PhysicsWorld::sphereCast(Vector3 origin, Vector3 direction, float radius,
                                                      float maxDistance, uint32_t layerMask, bool hitTriggers) const {
  return hitOf(world_.sphereCast(physics::Vec3(origin), physics::Vec3(direction), radius, maxDistance, layerMask,
                                 hitTriggers ? physics::TriggerQuery::Collide : physics::TriggerQuery::Ignore));
}

std::optional<SphereCastHit> PhysicsWorld::sphereCast(physics::World::RepeatedCast& memo, Vector3 origin,
                                                      Vector3 direction, float radius, float maxDistance,
                                                      uint32_t layerMask, bool hitTriggers) const {
  return hitOf(world_.sphereCast(memo, physics::Vec3(origin), physics::Vec3(direction), radius, maxDistance, layerMask,
                                 hitTriggers ? physics::TriggerQuery::Collide : physics::TriggerQuery::Ignore));
}

std::optional<SphereCastHit> PhysicsWorld::hitOf(const std::optional<physics::CastHit>& hit) const {
  if (!hit) return std::nullopt;
  SphereCastHit out;
  out.object = objectOf(hit->object.userData);
  out.tag = std::string(hit->object.tag);
  out.distance = static_cast<float>(hit->distance);
  out.point = hit->point.toFloat();
  out.normal = hit->normal.toFloat();
  out.objectPosition = hit->objectPosition.toFloat();
  out.isTrigger = hit->isTrigger;
  return out;
}

void PhysicsWorld::step(double seconds) {
  // Moves made by game code go in first; otherwise the pull after the step would overwrite them
  // with the body's old path.
  for (Rigidbody* b : bodies_) b->pushToBody();
  world_.setTick(seconds);
  world_.step();
  for (Rigidbody* b : bodies_) b->pullFromBody(seconds);
}

void PhysicsWorld::dispatchNotifications() {
  // Copied out first: a component may add colliders, which invalidates the world's tag views.
  struct Side {
    engine::Ref<GameObject> obj;
    std::string tag;
  };
  struct Note {
    physics::EventKind kind;
    Side a, b;
    Vector3 point, normal;
    float speed;
  };
  std::vector<Note> notes;
  notes.reserve(world_.notifications().size());
  for (const auto& c : world_.notifications())
    notes.push_back({c.kind,
                     {objectOf(c.a.userData), std::string(c.a.tag)},
                     {objectOf(c.b.userData), std::string(c.b.tag)},
                     c.point.toFloat(),
                     c.normal.toFloat(),
                     static_cast<float>(c.relativeSpeed)});
  engine::Engine& e = engine();
  for (const Note& n : notes) {
    ContactInfo toA{n.b.obj, n.b.tag, n.point, n.normal, n.speed};
    // Each side is told about the other, with the normal turned round: where a gets (1, 0, 0), b
    // gets (-1, 0, 0). A side without an object is skipped, but the other still hears of the
    // contact.
    ContactInfo toB{n.a.obj, n.a.tag, n.point, -n.normal, n.speed};
    GameObject* a = n.a.obj.get();
    GameObject* b = n.b.obj.get();
    switch (n.kind) {
      case physics::EventKind::TriggerEnter:
        if (a) e.notifyTriggerEnter(*a, toA);
        if (b) e.notifyTriggerEnter(*b, toB);
        break;
      case physics::EventKind::TriggerExit:
        if (a) e.notifyTriggerExit(*a, toA);
        if (b) e.notifyTriggerExit(*b, toB);
        break;
      case physics::EventKind::CollisionBegin:
        if (a) e.notifyCollisionEnter(*a, toA);
        if (b) e.notifyCollisionEnter(*b, toB);
        break;
    }
  }
}

}  // namespace rl::rigidbody
