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

// The break's cue impulse over what the same pull gives any other shot: 44 units/s off the
// default cue, 51 off the strongest, some 6.6-7.7 m/s, a firm break as club players strike it.
// Below about 1.6 the default cue pots under 0.9 balls a break.
inline constexpr float kBreakStrength = 1.7f;

// Where the break is struck from: on the head spot's line across the table, 2 units towards
// one side cushion (side +1 towards +y, -1 towards -y). Struck from the head spot itself, a
// break hard enough to pot about a ball sends the cue ball into a pocket on 13-18% of breaks;
// from the side it glances off the apex towards its own side cushion and stays up.
inline constexpr float kBreakSideOffset = 2.0f;
Vector3 breakSpot(Vector3 headSpot, int side);

// The point a break aims at: the apex ball, met a twentieth of a diameter on the cue ball's side
// of full, which keeps the cue ball off the rack's rebound.
inline constexpr float kBreakAimOffset = 0.02f;
Vector3 breakAim(Vector3 apex, int side);

// The rack's positions for balls 1..15 (entry n - 1), apex at the template's position, with
// the jitter above.
std::array<Vector3, 15> rackPositions(Vector3 apex, float radius, const std::function<int(int, int)>& uniform);

}  // namespace rl::rack
