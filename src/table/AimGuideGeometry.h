#pragma once
// The aiming guide's geometry: the side lines from the ghost ball, the wrong-ball decision
// and the ghost ball's outline. Guide points lie in the plane z = -3, in front of the balls.

#include <array>
#include <vector>

#include "platform/math/Vector.h"

namespace rl::guide {

constexpr float kGuideZ = -3.0f;

// The angle at B between the bearings to A and to C, in degrees, in [0, 360) and not folded
// above 180 (bearings measured from +y, x and y only).
float AngleBetweenThreePoints(Vector3 a, Vector3 b, Vector3 c);

struct SideLines {
  std::array<Vector3, 2> objectBall;  // from the struck ball along the line of centres
  std::array<Vector3, 2> cueBall;     // from the ghost ball along the tangent, forward
};
// linePos: the cue ball at guide height; ghost: the cue ball's centre at contact; struck: the
// struck ball's centre. The lines are (3 + 0.25 x cueAim) times the centre distance long.
SideLines sideLines(Vector3 linePos, Vector3 ghost, Vector3 struck, int cueAim);

// Whether ball n is one the aiming player may not hit first. Only the other group is marked
// (never the 8, nor own balls when the group is down), and only once groups are assigned.
bool isWrongBall(int n, bool playersHaveTypes, bool aimingPlayerOwnsSolids);

// The ghost ball's outline: segments + 1 local points from 20 degrees round, closing on the first.
std::vector<Vector3> circlePoints(int segments, float xradius, float yradius);

}  // namespace rl::guide
