// The break depends on where the balls are, not on how they are numbered: a mirrored rack
// struck by the mirrored shot ends mirrored, and renumbering the bodies changes only labels.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "TableWorld.h"

namespace rl::physics {
namespace {

using testing::CaseName;
using testing::TableWorld;

constexpr double kPiD = 3.14159265358979323846;
constexpr double kSame = 1e-9;

struct Ball {
  std::string tag;
  Vec3 position;
};

struct Outcome {
  std::vector<Vec3> positions;  // by body index
  std::vector<bool> inPlay;
  bool rested = false;
};

// Plays a break from the given bodies (added in this order) with the cue impulse on `cue`.
Outcome play(const TableGeometry& g, const std::vector<Ball>& balls, std::size_t cue, Vec3 impulse) {
  TableWorld t({}, g);
  for (const Ball& b : balls) t.add(b.tag, b.position.x, b.position.y);
  t.world.applyImpulseAtPoint(t.balls[cue], impulse, t.world.position(t.balls[cue]));
  Outcome o;
  o.rested = t.runUntilRest(30.0) > 0;
  for (BodyId id : t.balls) {
    o.positions.push_back(t.world.position(id));
    o.inPlay.push_back(t.world.enabled(id));
  }
  return o;
}

// The cue ball on the head spot and balls 1..15 racked, body index = ball number.
std::vector<Ball> rackedBalls(const TableGeometry& g) {
  std::vector<Ball> balls{{"WhiteBall", g.headSpot}};
  const auto rack = standardRack(g);
  for (int n = 1; n <= 15; ++n) balls.push_back({"Ball" + std::to_string(n), rack[n - 1]});
  return balls;
}

Vec3 aim(const TableGeometry& g, double degrees) {
  const Vec3 d = (g.footSpot - g.headSpot).normalized();
  const double a = degrees * kPiD / 180;
  return {d.x * std::cos(a) - d.y * std::sin(a), d.x * std::sin(a) + d.y * std::cos(a), 0};
}

struct BreakCase {
  std::string name;
  double degrees;  // aim turned to the left (+y) of the spot-to-spot line
  double power;    // of the largest cue impulse
  friend void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }
};

class BreakSymmetry : public ::testing::TestWithParam<BreakCase> {};

// The standard table with the spots moved onto its long axis (they stand 0.04 to the -y side
// of it), so that the rack and the shot have a true mirror image. The mirror of a position
// rounds: the match below is to 1e-9, not to the bit.
TableGeometry mirrorTable() {
  TableGeometry g;
  g.headSpot.y = g.centreSpot.y = g.footSpot.y = 0.5 * (g.yMin + g.yMax);
  return g;
}

Vec3 mirroredPoint(const TableGeometry& g, Vec3 p) { return {p.x, 2 * g.footSpot.y - p.y, p.z}; }
Vec3 mirroredVector(Vec3 v) { return {v.x, -v.y, v.z}; }

// The mirror image of the rack, numbered slot by slot as the original: body k stands where the
// mirror image of its counterpart (the ball in the mirrored slot) stood. Every ball must end at
// the mirror image of where its counterpart ended.
TEST_P(BreakSymmetry, AMirroredRackStruckByTheMirroredShotEndsMirrored) {
  const BreakCase& c = GetParam();
  const TableGeometry g = mirrorTable();
  const std::vector<Ball> balls = rackedBalls(g);
  std::vector<std::size_t> counterpart(balls.size());
  for (std::size_t k = 0; k < balls.size(); ++k) {
    std::size_t nearest = 0;
    for (std::size_t j = 1; j < balls.size(); ++j) {
      const Vec3 image = mirroredPoint(g, balls[k].position);
      if ((balls[j].position - image).length() < (balls[nearest].position - image).length()) nearest = j;
    }
    counterpart[k] = nearest;
  }
  ASSERT_NE(counterpart[1], 1u) << "ball 1 stands in a back corner, not on the axis";
  std::vector<Ball> image(balls.size());
  for (std::size_t k = 0; k < balls.size(); ++k) {
    image[k] = {balls[k].tag, mirroredPoint(g, balls[counterpart[k]].position)};
  }
  const Vec3 impulse = aim(g, c.degrees) * (c.power * g.maxCueImpulse);
  const Outcome a = play(g, balls, 0, impulse);
  const Outcome b = play(g, image, 0, mirroredVector(impulse));
  ASSERT_TRUE(a.rested && b.rested);
  for (std::size_t k = 0; k < balls.size(); ++k) {
    SCOPED_TRACE(balls[k].tag);
    const std::size_t m = counterpart[k];
    EXPECT_EQ(b.inPlay[k], a.inPlay[m]);
    EXPECT_NEAR(b.positions[k].x, a.positions[m].x, kSame);
    EXPECT_NEAR(b.positions[k].y, mirroredPoint(g, a.positions[m]).y, kSame);
  }
}

// The same balls added to the world in the reverse order, cue ball last: every ball ends where
// it did, on the standard table.
TEST_P(BreakSymmetry, RenumberingTheBallsChangesNothingButTheLabels) {
  const BreakCase& c = GetParam();
  const TableGeometry g;
  const std::vector<Ball> balls = rackedBalls(g);
  const std::vector<Ball> reversed(balls.rbegin(), balls.rend());
  const Vec3 impulse = aim(g, c.degrees) * (c.power * g.maxCueImpulse);
  const Outcome a = play(g, balls, 0, impulse);
  const Outcome b = play(g, reversed, balls.size() - 1, impulse);
  ASSERT_TRUE(a.rested && b.rested);
  for (std::size_t k = 0; k < balls.size(); ++k) {
    SCOPED_TRACE(balls[k].tag);
    const std::size_t j = balls.size() - 1 - k;
    EXPECT_EQ(b.inPlay[j], a.inPlay[k]);
    EXPECT_NEAR(b.positions[j].x, a.positions[k].x, kSame);
    EXPECT_NEAR(b.positions[j].y, a.positions[k].y, kSame);
  }
}

INSTANTIATE_TEST_SUITE_P(Breaks, BreakSymmetry,
                         ::testing::Values(BreakCase{"StraightFull", 0, 1.0}, BreakCase{"LeftFull", 1, 1.0},
                                           BreakCase{"RightFull", -1, 1.0}, BreakCase{"StraightSoft", 0, 0.3},
                                           BreakCase{"LeftSoft", 1, 0.3}, BreakCase{"RightSoft", -1, 0.3}),
                         CaseName{});

}  // namespace
}  // namespace rl::physics
