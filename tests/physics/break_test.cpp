// The break over many seeded strikes, a long draw, and the contract that balls never overlap
// after a tick: the figures the game's feel stands on.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <string>

#include "TableWorld.h"

namespace rl::physics {
namespace {

using testing::TableWorld;

constexpr double kPiD = 3.14159265358979323846;
constexpr int kBreaks = 200;
// The rack as the other device receives it: every coordinate through a float.
std::array<Vec3, 15> floatRack(const TableGeometry& g) {
  auto rack = standardRack(g);
  for (Vec3& p : rack) {
    p = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
  }
  return rack;
}

// The rack spread by a millionth: neighbours 1e-6 diameters apart instead of touching.
std::array<Vec3, 15> gappedRack(const TableGeometry& g) {
  auto rack = standardRack(g);
  for (Vec3& p : rack) p = g.footSpot + (p - g.footSpot) * (1 + 1e-6);
  return rack;
}

double worstOverlap(const TableWorld& t) {
  double worst = 0;
  for (std::size_t i = 0; i < t.balls.size(); ++i) {
    if (!t.world.enabled(t.balls[i])) continue;
    for (std::size_t j = i + 1; j < t.balls.size(); ++j) {
      if (!t.world.enabled(t.balls[j])) continue;
      double d = (t.world.position(t.balls[j]) - t.world.position(t.balls[i])).length();
      worst = std::max(worst, 2 * t.R() - d);
    }
  }
  return worst;
}

struct BreakResult {
  int cushionBalls = 0;  // distinct object balls that reached a cushion
  int potted = 0;        // object balls
  bool scratch = false;
  double restSeconds = -1;
  double worstOverlap = 0;  // after any tick
};

// A break from the head spot at the apex, the aim turned by `jitterDeg`.
BreakResult playBreak(const std::array<Vec3, 15>& rack, double jitterDeg, double impulse) {
  TableWorld t;
  const TableGeometry& g = t.g();
  auto ids = addBalls(t.world, g, g.headSpot, rack);
  t.balls.assign(ids.begin(), ids.end());
  Vec3 d = (g.footSpot - g.headSpot).normalized();
  double a = jitterDeg * kPiD / 180;
  t.strike(t.balls[0], {d.x * std::cos(a) - d.y * std::sin(a), d.x * std::sin(a) + d.y * std::cos(a), 0}, impulse);
  BreakResult r;
  std::set<std::uint32_t> cushioned;
  for (int tick = 0; tick < 320 * 20; ++tick) {
    t.world.step();
    for (const Contact& c : t.world.notifications()) {
      if (c.kind == EventKind::CollisionBegin && c.b.tag == "bumper" && c.a.tag != "WhiteBall")
        cushioned.insert(c.a.id.index);
      if (c.kind == EventKind::TriggerEnter) (c.b.tag == "WhiteBall" ? r.scratch = true : ++r.potted);
    }
    t.takePotted();
    r.worstOverlap = std::max(r.worstOverlap, worstOverlap(t));
    if (t.atRest()) {
      r.restSeconds = t.world.time();
      break;
    }
  }
  r.cushionBalls = static_cast<int>(cushioned.size());
  return r;
}

struct BreakFigures {
  double cushionBalls = 0, potted = 0, scratches = 0, slowestRest = 0, worstOverlap = 0;
};

BreakFigures breakFigures(const std::array<Vec3, 15>& rack, std::uint64_t seed, double minPower, double maxPower) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> jitter(-0.5, 0.5), power(minPower, maxPower);
  BreakFigures f;
  for (int i = 0; i < kBreaks; ++i) {
    BreakResult r = playBreak(rack, jitter(rng), power(rng) * TableGeometry{}.maxCueImpulse);
    f.cushionBalls += r.cushionBalls;
    f.potted += r.potted;
    f.scratches += r.scratch;
    f.slowestRest = r.restSeconds < 0 ? 1e9 : std::max(f.slowestRest, r.restSeconds);
    f.worstOverlap = std::max(f.worstOverlap, r.worstOverlap);
  }
  f.cushionBalls /= kBreaks;
  f.potted /= kBreaks;
  std::printf("breaks: %.2f balls to a cushion, %.2f potted, %.0f scratches in %d, slowest rest %.2f s, overlap %.2g\n",
              f.cushionBalls, f.potted, f.scratches, kBreaks, f.slowestRest, f.worstOverlap);
  return f;
}

// A full-power break opens the pack: balls reach the cushions, some drop, the cue ball rarely
// follows them; a rack that came through floats, or stands a hair apart, breaks as well as the
// exact one. Near the spot-to-spot line the two back corner balls leave alike, towards the end
// cushion short of the corner pockets, so few drop: about 6 in 200.
TEST(Break, FullPowerOpensThePackWhateverTheRounding) {
  const TableGeometry g;
  const BreakFigures exact = breakFigures(standardRack(g), 1, 1.0, 1.0);
  const struct {
    const char* name;
    std::array<Vec3, 15> rack;
  } racks[] = {{"exact", {}}, {"floats", floatRack(g)}, {"gapped", gappedRack(g)}};
  for (const auto& rack : racks) {
    SCOPED_TRACE(rack.name);
    const BreakFigures f = rack.name == std::string("exact") ? exact : breakFigures(rack.rack, 1, 1.0, 1.0);
    EXPECT_GE(f.cushionBalls, 7.0);
    EXPECT_GE(f.potted, 0.01);
    EXPECT_LE(f.scratches, 0.1 * kBreaks);
    EXPECT_LT(f.slowestRest, 20.0);
    EXPECT_LE(f.worstOverlap, 1e-6);
    EXPECT_NEAR(f.cushionBalls, exact.cushionBalls, 0.8);
    EXPECT_NEAR(f.potted, exact.potted, 0.3);
  }
}

// Soft and medium breaks, the ones that leave balls pressed together, never leave two balls
// inside each other after a tick, moving or at rest.
TEST(Break, SoftBreaksLeaveNoOverlap) {
  BreakFigures f = breakFigures(floatRack(TableGeometry{}), 7, 0.1, 0.6);
  EXPECT_LE(f.worstOverlap, 1e-6);
  EXPECT_LT(f.slowestRest, 20.0);
}

// Full power with the largest bottom offset the spin control allows (1.65 / 20 below the
// centre): the cue ball comes back the length of the table. The object ball is taken away once
// hit, as if potted, so nothing meets the cue ball on its way back; the far cushion stops it
// after 8.5 units.
TEST(Draw, FullPowerComesBackTheLengthOfTheTable) {
  TableWorld t;
  BodyId cue = t.add("WhiteBall", 1.0, -0.69);
  BodyId obj = t.add("Ball1", 1.0 + 2.7, -0.69);
  t.strike(cue, {1, 0, 0}, t.g().maxCueImpulse, {0, 0, 1.65 / 20});
  double contactX = 0, furthestBack = 1e9;
  for (int i = 0; i < 640; ++i) {
    t.world.step();
    if (t.world.enabled(obj) && !(t.world.velocity(obj) == Vec3{})) {
      contactX = t.world.position(cue).x;
      t.world.setEnabled(obj, false);
    }
    furthestBack = std::min(furthestBack, t.world.position(cue).x);
  }
  ASSERT_GT(contactX, 0) << "no impact";
  EXPECT_GE(contactX - furthestBack, 5.0);
}

// A lone centre-ball shot at full power runs up and down the table and still rests in 10 s.
TEST(LoneShot, FullPowerRestsWithinTenSeconds) {
  TableWorld t;
  BodyId cue = t.add("WhiteBall", t.g().headSpot.x, t.g().headSpot.y);
  t.strike(cue, {1, 0.02, 0}, t.g().maxCueImpulse);
  EXPECT_NEAR(t.world.velocity(cue).length(), 25.8, 0.1);
  double rest = t.runUntilRest(10.0);
  EXPECT_GT(rest, 0) << "still moving after 10 s";
}

}  // namespace
}  // namespace rl::physics
