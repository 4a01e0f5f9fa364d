#pragma once
// Every change made to a world from outside its own step, in the order it was made, keyed by
// the step count at which it was made. A world copy taken when the journal began, fed the same
// changes before the same steps, ends bit-identical to the world that wrote it.

#include <cstdint>
#include <vector>

#include "platform/physics/Vec3.h"

namespace rl::physics {

struct Mutation {
  enum class Op : std::uint8_t {
    Position,
    Velocity,
    AngularVelocity,
    MaxAngularVelocity,
    ImpulseAtPoint,
    Sleep,
    WakeUp,
    SleepThresholds,
    Constraints,
    Layer,
    CollisionMask,
    Material,
    Enabled,
    TriggerPosition,
    Tick,
    LayerCollision,
  };
  std::uint64_t step = 0;  // World::stepCount() when it was made: it goes before that step
  Op op = Op::Position;
  std::uint32_t id = 0;  // body, or trigger for TriggerPosition, or layer A for LayerCollision
  Vec3 a, b;             // the vector argument(s)
  double x = 0, y = 0;   // scalar arguments
  std::uint32_t u = 0;   // flags, mask, layer or boolean
};

struct Journal {
  std::vector<Mutation> entries;
  // False once something was added to the world or its bed changed: a copy taken at the start
  // cannot follow a change of shape.
  bool replayable = true;
};

}  // namespace rl::physics
