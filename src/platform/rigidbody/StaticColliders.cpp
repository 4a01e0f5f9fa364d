/*
 * Adds fixed shapes to the physics world when their component wakes: wall segments and upright
 * cylinder triggers. Their places are read from the object once, at that moment, so the world has
 * to be awake first, and later moves of the object are not followed here.
 */
#include "platform/rigidbody/StaticColliders.h"

#include <cstdio>

#include "platform/engine/GameObject.h"
#include "platform/rigidbody/PhysicsWorld.h"

namespace rl::rigidbody {

using physics::Vec3;

void SegmentCollider::awake() {
  PhysicsWorld* w = PhysicsWorld::of(engine());
  if (!w) {
    std::fprintf(stderr, "physics: \"%s\" has colliders but its scene has no physics world\n",
                 gameObject().name.c_str());
    return;
  }
  // One handle serves the whole set, so a hit on any segment leads to the same object.
  std::uintptr_t handle = w->handleFor(gameObject());
  for (const Segment& s : segments) {
    physics::SegmentDesc d;
    d.a = Vec3(gameObject().transformPoint(s.a));
    d.b = Vec3(gameObject().transformPoint(s.b));
    d.noseZ = noseZ;
    d.material = material;
    d.layer = gameObject().layer;
    d.tag = gameObject().tag;
    d.userData = handle;
    w->world().addSegment(d);
  }
}

void CylinderTrigger::awake() {
  PhysicsWorld* w = PhysicsWorld::of(engine());
  if (!w || added_) return;
  physics::TriggerDesc d;
  d.shape = physics::TriggerShape::Cylinder;
  Vector3 c = gameObject().position();
  d.centre = Vec3(c);
  d.radius = radius;
  // An object at z 0.5 with the default limits spans -0.5 to 1.5.
  d.zMin = c.z + zMin;
  d.zMax = c.z + zMax;
  d.layer = gameObject().layer;
  d.tag = gameObject().tag;
  d.userData = w->handleFor(gameObject());
  id_ = w->world().addTrigger(d);
  added_ = true;
}

}  // namespace rl::rigidbody
