// Cushions, the break and robustness over many random shots on the standard table.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>

#include "TableWorld.h"

namespace rl::physics {
namespace {

using testing::TableWorld;

constexpr double kPiD = 3.14159265358979323846;

// Ball centre distance from a nose line at which the ball touches it.
double contactReach(const TableGeometry& g) {
  double dz = g.noseZ() - g.ballZ;
  return std::sqrt(g.ballRadius * g.ballRadius - dz * dz);
}

struct CushionCase {
  const char* name;
  double sideSpin;  // wz in rad/s; positive here is running side for this approach
  double minAngle, maxAngle;
  friend void PrintTo(const CushionCase& c, std::ostream* os) { *os << c.name; }
};

class Cushion : public ::testing::TestWithParam<CushionCase> {};

double reboundAngle(double sideSpin) {
  TableWorld t;
  // Rolling at 45 degrees into the +y cushion, far from the pockets.
  BodyId b = t.add("WhiteBall", -2.5, 1.0);
  const double s = 3.0 / std::sqrt(2.0);
  t.world.setVelocity(b, {s, s, 0});
  t.world.setAngularVelocity(b, {s / t.R(), -s / t.R(), sideSpin});
  for (int i = 0; i < 400 && t.world.velocity(b).y > 0; ++i) t.world.step();
  Vec3 v = t.world.velocity(b);
  return std::atan2(std::fabs(v.x), std::fabs(v.y)) * 180 / kPiD;
}

// The angle of departure from the cushion normal, right after the impact.
TEST_P(Cushion, ReboundAngle) {
  const CushionCase& c = GetParam();
  double angle = reboundAngle(c.sideSpin);
  EXPECT_GE(angle, c.minAngle);
  EXPECT_LE(angle, c.maxAngle);
}

// Side spin whose contact-point motion opposes the ball's run along the cushion (running side)
// keeps more of that run and widens the angle; the other way narrows it.
TEST(Cushion, SideSpinMovesTheAngleTheExpectedWay) {
  double none = reboundAngle(0);
  EXPECT_GT(reboundAngle(20), none + 3);
  EXPECT_GT(reboundAngle(40), reboundAngle(20));
  EXPECT_LT(reboundAngle(-20), none - 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, Cushion,
                         ::testing::Values(CushionCase{"NoSpin", 0, 35, 55}, CushionCase{"RunningSide", 20, 47, 70},
                                           CushionCase{"CheckSide", -20, 30, 44}),
                         testing::CaseName());

struct SpeedCase {
  const char* name;
  double speed;
  double angleDeg;  // heading, 90 is straight at the +y cushion
  friend void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }
};

class NoTunnelling : public ::testing::TestWithParam<SpeedCase> {};

// At any speed a ball stays inside the cushion noses and out of other balls at every tick end.
TEST_P(NoTunnelling, BallsStayOnTheBedAndApart) {
  const SpeedCase& c = GetParam();
  TableWorld t;
  BodyId cue = t.add("WhiteBall", -2.0, -0.69);
  t.add("Ball1", -1.0, 0.5);
  t.add("Ball2", 1.0, -2.0);
  t.add("Ball3", -4.0, 1.2);
  double a = c.angleDeg * kPiD / 180;
  t.world.setVelocity(cue, {c.speed * std::cos(a), c.speed * std::sin(a), 0});
  const TableGeometry& g = t.g();
  const double re = contactReach(g);
  for (int i = 0; i < 640; ++i) {
    t.world.step();
    t.takePotted();
    for (BodyId id : t.balls) {
      if (!t.world.enabled(id)) continue;
      Vec3 p = t.world.position(id);
      bool onBed = p.x >= g.xMin + re - 1e-9 && p.x <= g.xMax - re + 1e-9 && p.y >= g.yMin + re - 1e-9 &&
                   p.y <= g.yMax - re + 1e-9;
      bool inMouth = false;
      for (Vec3 pc : t.table.pocketCentres) inMouth |= std::hypot(p.x - pc.x, p.y - pc.y) < 0.9;
      ASSERT_TRUE(onBed || inMouth) << "tick " << i << " ball " << id << " at " << p.x << "," << p.y;
      for (BodyId o : t.balls) {
        if (o <= id || !t.world.enabled(o)) continue;
        ASSERT_GE((t.world.position(o) - p).length(), 2 * t.R() * 0.98) << "tick " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, NoTunnelling,
                         ::testing::Values(SpeedCase{"FullPowerIntoBall", 25.8, 50.0},
                                           SpeedCase{"FastIntoCushion", 60, 90.0},
                                           SpeedCase{"VeryFastGlancing", 500, 13.0},
                                           SpeedCase{"ExtremeIntoCorner", 3000, 35.0}),
                         testing::CaseName());

// A full-power break from the head spot opens the rack and comes to rest inside 15 s.
TEST(Break, SpreadsAndSettlesWithin15Seconds) {
  TableWorld t;
  t.rack();
  const TableGeometry& g = t.g();
  t.strike(t.balls[0], g.footSpot - g.headSpot, g.maxCueImpulse);
  double rest = t.runUntilRest(15.0);
  EXPECT_GT(rest, 0) << "still moving after 15 s";
  auto rack = standardRack(g);
  int out = 0, moved = 0;
  for (int n = 1; n <= 15; ++n) {
    double d = t.world.enabled(t.balls[n]) ? (t.world.position(t.balls[n]) - rack[n - 1]).length() : 100.0;
    out += d > 4 * t.R();
    moved += d > 0.01;
  }
  EXPECT_GE(out, 8);
  EXPECT_EQ(moved, 15);
  // The cue ball does not pass into the pack.
  EXPECT_LT(t.world.position(t.balls[0]).x, g.footSpot.x);
}

class Robustness : public ::testing::TestWithParam<int> {};

constexpr int kShards = 8, kShotsPerShard = 250;  // 2,000 shots in all

// Seeded random layouts, each struck at full power (the default cue's or the strongest cue's)
// in a random direction with random spin. At every tick end: every ball in play is on the bed
// or in a pocket mouth, no two balls overlap by more than 1e-6 units, and nothing is NaN. At 30
// units/s two balls close at most 0.19 units in a tick, half a diameter, so a pass-through
// would show as an overlap.
TEST_P(Robustness, RandomFullPowerShots) {
  const int shard = GetParam();
  std::uint64_t totalImpacts = 0;
  for (int shot = 0; shot < kShotsPerShard; ++shot) {
    std::mt19937_64 rng(static_cast<std::uint64_t>(shard * 100000 + shot));
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    TableWorld t;
    const TableGeometry& g = t.g();
    const double R = g.ballRadius, re = contactReach(g);
    int count = 2 + static_cast<int>(u01(rng) * 15);
    std::vector<Vec3> placed;
    while (static_cast<int>(placed.size()) < count) {
      Vec3 p{g.xMin + R + u01(rng) * (g.xMax - g.xMin - 2 * R), g.yMin + R + u01(rng) * (g.yMax - g.yMin - 2 * R),
             g.ballZ};
      bool ok = true;
      for (const Vec3& q : placed) ok &= (p - q).length() >= 2 * R;
      for (Vec3 pc : t.table.pocketCentres) ok &= std::hypot(p.x - pc.x, p.y - pc.y) > g.captureRadius + R;
      if (ok) placed.push_back(p);
    }
    for (int i = 0; i < count; ++i) t.add(i == 0 ? "WhiteBall" : "Ball" + std::to_string(i), placed[i].x, placed[i].y);
    double a = u01(rng) * 2 * kPiD, sy = (u01(rng) - 0.5) * R, sz = (u01(rng) - 0.5) * R;
    const double impulse = shot % 2 ? g.strongestCueImpulse : g.maxCueImpulse;
    t.strike(t.balls[0], {std::cos(a), std::sin(a), 0}, impulse, {0, sy, sz});
    for (int tick = 0; tick < 1280 && !t.atRest(); ++tick) {
      t.world.step();
      t.takePotted();
      for (std::size_t i = 0; i < t.balls.size(); ++i) {
        BodyId id = t.balls[i];
        if (!t.world.enabled(id)) continue;
        Vec3 p = t.world.position(id);
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << "shot " << shot;
        ASSERT_EQ(p.z, g.ballZ) << "shot " << shot;
        bool onBed = p.x >= g.xMin + re - 1e-9 && p.x <= g.xMax - re + 1e-9 && p.y >= g.yMin + re - 1e-9 &&
                     p.y <= g.yMax - re + 1e-9;
        bool inMouth = false;
        for (Vec3 pc : t.table.pocketCentres) inMouth |= std::hypot(p.x - pc.x, p.y - pc.y) < 0.9;
        ASSERT_TRUE(onBed || inMouth) << "shard " << shard << " shot " << shot << " tick " << tick << " ball " << i
                                      << " at " << p.x << "," << p.y;
        for (std::size_t j = i + 1; j < t.balls.size(); ++j) {
          if (!t.world.enabled(t.balls[j])) continue;
          ASSERT_GE((t.world.position(t.balls[j]) - p).length(), 2 * R - 1e-6)
              << "shard " << shard << " shot " << shot << " tick " << tick << " balls " << i << "," << j;
        }
      }
    }
    totalImpacts += t.world.impactCount();
  }
  EXPECT_GT(totalImpacts, static_cast<std::uint64_t>(kShotsPerShard));
}

INSTANTIATE_TEST_SUITE_P(Shards, Robustness, ::testing::Range(0, kShards));

}  // namespace
}  // namespace rl::physics
