#include "table/RackLayout.h"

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
    if (n == 1) i = count - 3;
    else if (n <= 7) i = pick(0, count - 4);
    else if (n == 8) i = count - 1;
    else if (n == 9) i = count - 2;
    else i = pick(0, count - 1);
    out[static_cast<size_t>(n - 1)] = free[static_cast<size_t>(i)];
    free.erase(free.begin() + i);
  }
  return out;
}

Vector3 slotPosition(Vector3 apex, float r, Slot s) {
  const float d = 2 * r;
  constexpr float kRowPitch = 1.7320508f;  // sqrt(3) radii
  return {apex.x + static_cast<float>(s.row) * kRowPitch * r, apex.y + static_cast<float>(s.row) * r - static_cast<float>(s.column) * d,
          apex.z};
}

std::array<Vector3, 15> rackPositions(Vector3 apex, float radius, const std::function<int(int, int)>& uniform) {
  auto slots = chooseSlots(uniform);
  std::array<Vector3, 15> out{};
  for (size_t i = 0; i < 15; ++i) out[i] = slotPosition(apex, radius, slots[i]);
  return out;
}

}  // namespace rl::rack
