#include "rules/RackLayout.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace rl::rack {

std::array<Slot, 15> chooseSlots(const std::function<int(int, int)>& uniform) {
  // This order is what pins balls 1, 8, 9 and 15 to their places below.
  std::vector<Slot> free = {{0, 0}, {1, 0}, {1, 1}, {2, 0}, {2, 2}, {3, 0}, {3, 1}, {3, 2},
                            {3, 3}, {4, 1}, {4, 2}, {4, 3}, {4, 0}, {4, 4}, {2, 1}};
  // An empty range (the last ball has one slot left) gives its lower end.
  auto pick = [&](int lo, int hi) { return hi > lo ? uniform(lo, hi) : lo; };
  std::array<Slot, 15> out{};
  for (int n = 1; n <= 15; ++n) {
    const int count = static_cast<int>(free.size());
    int i;
    if (n == 1)
      i = count - 3;
    else if (n <= 7)
      i = pick(0, count - 4);
    else if (n == 8)
      i = count - 1;
    else if (n == 9)
      i = count - 2;
    else
      i = pick(0, count - 1);
    out[static_cast<size_t>(n - 1)] = free[static_cast<size_t>(i)];
    free.erase(free.begin() + i);
  }
  return out;
}

Vector3 slotPosition(Vector3 apex, float r, Slot s) {
  const float d = 2 * r;
  constexpr float kRowPitch = 1.7320508f;  // sqrt(3) radii
  return {apex.x + static_cast<float>(s.row) * kRowPitch * r,
          apex.y + static_cast<float>(s.row) * r - static_cast<float>(s.column) * d, apex.z};
}

std::array<Vector3, 15> jitterRack(const std::array<Vector3, 15>& rack, float radius, float jitter,
                                   const std::function<int(int, int)>& uniform) {
  struct P {
    double x, y;
  };
  const double d = 2.0 * static_cast<double>(radius);
  // Far above float rounding at the table's coordinates (a few 1e-7), far below the engine's
  // 1e-5 contact tolerance.
  constexpr double kHair = 2e-6;
  constexpr int kUnit = 1024;
  std::array<P, 15> p{};
  for (size_t i = 0; i < 15; ++i) {
    double ox, oy;
    do {  // uniform in the unit disc
      ox = static_cast<double>(uniform(-kUnit, kUnit + 1)) / kUnit;
      oy = static_cast<double>(uniform(-kUnit, kUnit + 1)) / kUnit;
    } while (ox * ox + oy * oy > 1);
    p[i] = {rack[i].x + ox * jitter * d, rack[i].y + oy * jitter * d};
  }
  std::array<Vector3, 15> out{};
  auto rounded = [&] {
    for (size_t i = 0; i < 15; ++i) out[i] = {static_cast<float>(p[i].x), static_cast<float>(p[i].y), rack[i].z};
  };
  auto closest = [&] {
    double worst = 1e9;
    for (size_t i = 0; i < 15; ++i)
      for (size_t j = i + 1; j < 15; ++j)
        worst = std::min(
            worst, std::hypot(static_cast<double>(out[j].x) - out[i].x, static_cast<double>(out[j].y) - out[i].y));
    return worst;
  };
  // Every overlap pushes both balls apart by half of it, all from the same positions; a ball
  // pressed from several sides takes the mean, so the passes settle rather than overshoot.
  for (int pass = 0; pass < 400; ++pass) {
    std::array<P, 15> push{};
    std::array<int, 15> count{};
    for (size_t i = 0; i < 15; ++i)
      for (size_t j = i + 1; j < 15; ++j) {
        const double dx = p[j].x - p[i].x, dy = p[j].y - p[i].y, dist = std::hypot(dx, dy);
        if (dist >= d + kHair || dist == 0) continue;
        const double s = 0.5 * (d + kHair - dist) / dist;
        push[i].x -= dx * s, push[i].y -= dy * s, ++count[i];
        push[j].x += dx * s, push[j].y += dy * s, ++count[j];
      }
    bool moved = false;
    for (size_t i = 0; i < 15; ++i)
      if (count[i] > 0) {
        p[i].x += push[i].x / count[i], p[i].y += push[i].y / count[i];
        moved = true;
      }
    if (!moved) break;
  }
  rounded();
  // The passes end a hair short of convergence only on a freak draw: then the perfect rack.
  if (closest() < d) return rack;
  return out;
}

Vector3 breakSpot(Vector3 headSpot, int side) {
  return {headSpot.x, headSpot.y + static_cast<float>(side) * kBreakSideOffset, headSpot.z};
}

Vector3 breakAim(Vector3 apex, int side) {
  return {apex.x, apex.y + static_cast<float>(side) * kBreakAimOffset, apex.z};
}

std::array<Vector3, 15> rackPositions(Vector3 apex, float radius, const std::function<int(int, int)>& uniform) {
  auto slots = chooseSlots(uniform);
  std::array<Vector3, 15> out{};
  for (size_t i = 0; i < 15; ++i) out[i] = slotPosition(apex, radius, slots[i]);
  return jitterRack(out, radius, kRackJitter, uniform);
}

}  // namespace rl::rack
