// The rack over many random draws: the fixed balls always in their places, the rest never in
// theirs, every slot filled once and no two balls overlapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "rules/RackLayout.h"

namespace rl::rack {
namespace {

TEST(RackLayout, InvariantsHoldForEverySeed) {
  const std::set<std::pair<int, int>> forbiddenForLowSolids = {{4, 0}, {4, 2}, {4, 3}, {4, 4}, {2, 1}};
  std::set<std::vector<int>> orders;
  for (unsigned seed = 0; seed < 2000; ++seed) {
    std::mt19937 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi - 1)(rng); };
    auto slots = chooseSlots(uniform);
    EXPECT_EQ(slots[0], (Slot{4, 0}));
    EXPECT_EQ(slots[7], (Slot{2, 1}));
    EXPECT_EQ(slots[8], (Slot{4, 3}));
    EXPECT_EQ(slots[14], (Slot{4, 4}));
    std::set<std::pair<int, int>> used;
    for (int n = 1; n <= 15; ++n) {
      Slot s = slots[static_cast<size_t>(n - 1)];
      used.insert({s.row, s.column});
      if (n >= 2 && n <= 7) {
        EXPECT_FALSE(forbiddenForLowSolids.count({s.row, s.column})) << "ball " << n;
      }
    }
    EXPECT_EQ(used.size(), 15u);
    std::vector<int> order;
    for (auto& s : slots) order.push_back(s.row * 10 + s.column);
    orders.insert(order);

    auto pos = rackPositions({2.7f, -0.69f, -0.24f}, 0.19f, [&](int lo, int hi) { return lo + (hi - lo) / 2; });
    for (size_t i = 0; i < 15; ++i)
      for (size_t j = i + 1; j < 15; ++j) EXPECT_GE(Vector3::distance(pos[i], pos[j]), 0.38f - 1e-4f);
  }
  EXPECT_GT(orders.size(), 1000u);  // the draw really varies
}

// The jittered rack: never two balls inside each other once in floats, every ball a fraction of
// a percent of a diameter from its slot, some pairs pressed to touching and some apart, the
// same bits for the same seed and another rack for another seed.
TEST(RackLayout, JitterKeepsBallsApartAndNearTheirSlots) {
  const Vector3 apex{2.7f, -0.69f, -0.24f};
  const double d = 0.38;
  auto rackFor = [&](unsigned seed, std::array<Slot, 15>* slots) {
    std::mt19937 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi - 1)(rng); };
    auto pos = rackPositions(apex, 0.19f, uniform);
    std::mt19937 again(seed);
    *slots = chooseSlots([&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi - 1)(again); });
    return pos;
  };
  double farthest = 0;
  int touching = 0, apart = 0;
  for (unsigned seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE(seed);
    std::array<Slot, 15> slots{};
    const auto pos = rackFor(seed, &slots);
    for (size_t i = 0; i < 15; ++i) {
      const Vector3 slot = slotPosition(apex, 0.19f, slots[i]);
      farthest = std::max(farthest, std::hypot(double(pos[i].x) - slot.x, double(pos[i].y) - slot.y));
      EXPECT_EQ(pos[i].z, apex.z);
      for (size_t j = i + 1; j < 15; ++j) {
        const double gap = std::hypot(double(pos[j].x) - pos[i].x, double(pos[j].y) - pos[i].y) - d;
        EXPECT_GE(gap, 0) << "balls " << i + 1 << " and " << j + 1;
        if (gap < 1e-5)
          ++touching;
        else if (gap < 0.02 * d)
          ++apart;
      }
    }
    std::array<Slot, 15> unused{};
    EXPECT_EQ(rackFor(seed, &unused), pos);
    EXPECT_NE(rackFor(seed + 1, &unused), pos);
  }
  EXPECT_LE(farthest, 0.02 * d);
  EXPECT_GT(farthest, 0.002 * d);
  EXPECT_GT(touching, 300 * 5);
  EXPECT_GT(apart, 300 * 5);
}

TEST(RackLayout, SlotsSitOnTheTriangle) {
  const Vector3 apex{2.7f, -0.69f, -0.24f};
  Vector3 p = slotPosition(apex, 0.19f, {4, 4});
  EXPECT_NEAR(p.x, 2.7f + 4 * std::sqrt(3.0f) * 0.19f, 1e-5);
  EXPECT_NEAR(p.y, -0.69f + 4 * 0.19f - 4 * 0.38f, 1e-5);
  EXPECT_FLOAT_EQ(p.z, -0.24f);
  // Every ball touches its neighbours, in its row and in the rows beside it.
  for (Slot b : {Slot{3, 2}, Slot{4, 1}, Slot{4, 2}, Slot{2, 0}, Slot{2, 1}})
    EXPECT_NEAR(Vector3::distance(slotPosition(apex, 0.19f, {3, 1}), slotPosition(apex, 0.19f, b)), 0.38f, 1e-5);
}

}  // namespace
}  // namespace rl::rack
