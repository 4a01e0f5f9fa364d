#pragma once
// Where the fifteen object balls go in the triangle: ball 1 and 15 in the back corners, the 8
// in the centre, the 9 fourth in the back row, the rest at random among the slots left.

#include <array>
#include <functional>

#include "platform/math/Vector.h"

namespace rl::rack {

struct Slot {
  int row = 0, column = 0;  // row 0 is the apex; row k holds columns 0..k
  bool operator==(const Slot&) const = default;
};

// uniform(lo, hi) returns an integer in [lo, hi). Entry n - 1 is ball n's slot.
std::array<Slot, 15> chooseSlots(const std::function<int(int, int)>& uniform);

// Centre of a slot: every ball touches its neighbours, so the break goes through the pack as
// one contact (rows sqrt(3)/2 diameters apart along x from the apex).
Vector3 slotPosition(Vector3 apex, float radius, Slot s);

// A real rack is never perfect: ball sizes vary by a few tenths of a percent and the rack is
// pressed tight by hand. Each ball moves by up to `jitter` (a fraction of the diameter) in a
// random direction, then the balls are pushed apart until none overlaps: the pressed pairs end
// a hair apart (below the engine's contact tolerance, so they meet as touching), the others
// with gaps of that order. The draws come after the slots' and the result is exact in floats:
// no two balls closer than a diameter, whatever the rounding. Returns balls 1..15 as given.
std::array<Vector3, 15> jitterRack(const std::array<Vector3, 15>& rack, float radius, float jitter,
                                   const std::function<int(int, int)>& uniform);

inline constexpr float kRackJitter = 0.01f;  // of a diameter

// The break's cue impulse over what the same pull gives any other shot. A real break is struck
// some 25-30% harder than a strong ordinary shot; here 25% puts the strongest cue's ball in a
// pocket on more than 8% of its breaks, so the break takes 20%.
inline constexpr float kBreakStrength = 1.2f;

// The rack's positions for balls 1..15 (entry n - 1), apex at the template's position, with
// the jitter above.
std::array<Vector3, 15> rackPositions(Vector3 apex, float radius, const std::function<int(int, int)>& uniform);

}  // namespace rl::rack
