/*
 * Works out where the aiming guide's lines and the ghost ball's outline go, from plain positions
 * and with no state kept between calls. sideLines builds the tangent on one side and uses
 * AngleBetweenThreePoints to decide whether to flip it.
 */
#include "table/AimGuideGeometry.h"

#include <cmath>

#include "rules/EightBallRules.h"

namespace rl::guide {

float AngleBetweenThreePoints(Vector3 a, Vector3 b, Vector3 c) {
  float t1 = std::atan2(b.x - a.x, b.y - a.y) * 57.29578f;
  float t2 = std::atan2(b.x - c.x, b.y - c.y) * 57.29578f;
  return std::abs(t2 - t1);
}

SideLines sideLines(Vector3 linePos, Vector3 ghost, Vector3 struck, int cueAim) {
  Vector3 h{struck.x, struck.y, kGuideZ};
  Vector3 d{h.x - ghost.x, h.y - ghost.y, 0};
  float len = 3.0f + 0.25f * static_cast<float>(cueAim);
  SideLines out;
  out.objectBall = {h, Vector3{h.x + len * d.x, h.y + len * d.y, kGuideZ}};
  Vector3 ld = d * len;
  Vector3 p = ghost + Vector3{ld.y, -ld.x, 0};  // rotated by -90 degrees about z
  float angle = AngleBetweenThreePoints(linePos, ghost, p);
  // The angle is not folded, so 300 degrees is the same opening as 60 and both tests are needed.
  if (angle < 90 || angle > 270) p = ghost + Vector3{-ld.y, ld.x, 0};  // that side points back
  out.cueBall = {Vector3{ghost.x, ghost.y, kGuideZ}, Vector3{p.x, p.y, kGuideZ}};
  return out;
}

bool isWrongBall(int n, bool playersHaveTypes, bool ownsSolids) {
  return rules::isWrongBall(n, playersHaveTypes, ownsSolids);
}

std::vector<Vector3> circlePoints(int segments, float xr, float yr) {
  std::vector<Vector3> pts;
  if (segments < 1) return pts;
  float a = 20.0f;
  // The end is inclusive: 4 segments give 20, 110, 200, 290 and 380 degrees, five points.
  for (int i = 0; i <= segments; ++i) {
    float r = a * kDeg2Rad;
    pts.push_back({std::sin(r) * xr, std::cos(r) * yr, 0});
    a += 360.0f / static_cast<float>(segments);
  }
  return pts;
}

}  // namespace rl::guide
