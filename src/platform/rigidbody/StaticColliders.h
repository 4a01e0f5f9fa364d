#pragma once
// Static colliders and trigger volumes of the billiards world, added when their component
// wakes: wall segments (cushion noses, pocket jaws) and vertical cylinders (pocket triggers).

#include <vector>

#include "platform/engine/Component.h"
#include "platform/physics/World.h"

namespace rl::rigidbody {

class SegmentCollider : public engine::Component {
 public:
  struct Segment {
    Vector3 a, b;
  };  // object-local points
  std::vector<Segment> segments;
  double noseZ = -0.2913;
  physics::Material material{0.2, 0.85};
  void awake() override;
};

class CylinderTrigger : public engine::Component {
 public:
  float radius = 0.3f;
  float zMin = -1, zMax = 1;  // relative to the object's z
  void awake() override;
  physics::TriggerId id() const { return id_; }

 private:
  physics::TriggerId id_ = 0;
  bool added_ = false;
};

}  // namespace rl::rigidbody
