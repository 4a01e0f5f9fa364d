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

// The rack's positions for balls 1..15 (entry n - 1), apex at the template's position.
std::array<Vector3, 15> rackPositions(Vector3 apex, float radius, const std::function<int(int, int)>& uniform);

}  // namespace rl::rack
