// The shot judge on tables laid out for one fact each: what it pots, the fault it names, whose
// turn follows, the result, and that the same shot is judged the same every time.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>

#include "rules/FaultTexts.h"
#include "rules/RackLayout.h"
#include "rules/ShotJudge.h"

namespace rl::rules {
namespace {

constexpr float kZ = -0.24f;

// The object balls parked clear of the play, in the left half; `moved` go where the case says.
TableState parked() {
  TableState t;
  for (size_t n = 1; n < kBallCount; ++n) {
    const size_t k = n - 1;
    t.positions[n] = {-4.6f + 0.5f * static_cast<float>(k % 5), -2.4f + 0.6f * static_cast<float>(k / 5), kZ};
  }
  t.positions[0] = {0, -0.69f, kZ};
  t.breakShot = false;
  return t;
}

// Straight along direction from the cue ball's centre, no spin.
StrikeInput along(const TableState& t, Vector3 direction, float impulse) {
  return {direction.normalized() * impulse, t.positions[0]};
}

struct Case {
  const char* name;
  int target;             // the ball set in line with the top-right pocket, 0: none
  bool groups, solids;    // the shooter's group, if assigned
  int ownDown;            // of the shooter's group already potted (taken from the parked ones)
  bool cueIntoPocket;     // the cue ball itself sent to the pocket, nothing in the way
  std::vector<int> pots;  // in order
  const char* fault;
  bool turnKept;
  FrameResult result;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class JudgedShot : public ::testing::TestWithParam<Case> {};

TEST_P(JudgedShot, PotsFaultTurnAndResult) {
  const Case& c = GetParam();
  TableState t = parked();
  t.groupsAssigned = c.groups;
  t.shooterOwnsSolids = c.solids;
  for (int k = 0, n = c.solids ? 1 : 9; k < c.ownDown; ++k, ++n) {
    if (n == c.target) ++n;
    t.potted[static_cast<size_t>(n)] = true;
    t.positions[static_cast<size_t>(n)] = {6.4f, -3.8f, 5.75f};
  }
  Vector3 direction{1, 1, 0};
  if (c.cueIntoPocket) {
    t.positions[0] = {4.4f, 1.0f, kZ};
  } else {
    t.positions[0] = {3.4f, 0.0f, kZ};
    if (c.target > 0)
      t.positions[static_cast<size_t>(c.target)] = {4.4f, 1.0f, kZ};
    else
      direction = {0, -1, 0};  // down the table into the near cushion, clear of every ball
  }
  const Judgement j = judgeShot(t, along(t, direction, 0.8f));
  EXPECT_TRUE(j.cameToRest);
  EXPECT_EQ(j.pottedThisShot, c.pots);
  EXPECT_EQ(j.fault, c.fault);
  EXPECT_EQ(j.turnKept, c.turnKept);
  EXPECT_EQ(j.result, c.result);
  EXPECT_EQ(j.cueBallInHand, !c.turnKept && c.result == FrameResult::None);
  // A cue ball that went down is back on the cloth for the next shot, on the centre spot.
  if (c.cueIntoPocket) {
    EXPECT_FALSE(j.potted[0]);
    EXPECT_EQ(j.positions[0], (Vector3{0, -0.69f, kZ}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JudgedShot,
    ::testing::Values(
        Case{"AnOwnBallPottedKeepsTheTurn", 3, true, true, 0, false, {3}, "", true, FrameResult::None},
        Case{"TheOtherGroupFirstIsAFoulEvenIfItDrops",
             3,
             true,
             false,
             0,
             false,
             {3},
             fault::failedToHitStriped.c_str(),
             false,
             FrameResult::None},
        Case{"AnOpenTableGivesThePottedGroup", 12, false, false, 0, false, {12}, "", true, FrameResult::None},
        Case{"TheBlackBeforeTheGroupLoses",
             8,
             true,
             true,
             3,
             false,
             {8},
             fault::failedToHitSolid.c_str(),
             false,
             FrameResult::ShooterLost},
        Case{"TheBlackAfterTheGroupWins", 8, true, false, 7, false, {8}, "", false, FrameResult::ShooterWon},
        Case{"TheCueBallDownIsAFoulAndInHand",
             0,
             true,
             true,
             0,
             true,
             {0},
             fault::pottedCueBall.c_str(),
             false,
             FrameResult::None},
        Case{"ACueBallThatMeetsNoBallIsAFoul",
             0,
             true,
             true,
             0,
             false,
             {},
             fault::cueBallDidntStrike.c_str(),
             false,
             FrameResult::None}),
    [](const auto& param) { return std::string(param.param.name); });

bool sameBits(const Judgement& a, const Judgement& b) {
  return std::memcmp(a.positions.data(), b.positions.data(), sizeof(a.positions)) == 0 && a.potted == b.potted &&
         a.pottedThisShot == b.pottedThisShot && a.fault == b.fault && a.foul == b.foul && a.turnKept == b.turnKept &&
         a.result == b.result && a.ticks == b.ticks;
}

// A break from a seeded rack, struck as the table strikes it: the same every time, judged as a
// break (the break is over whatever it potted), and its groups taken from what it potted.
TEST(ShotJudgeBreak, TheSameBreakIsJudgedTheSameEveryTime) {
  const physics::TableGeometry g = tableGeometry();
  for (unsigned seed : {1u, 7u, 23u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi - 1)(rng); };
    const auto rack = rack::rackPositions(g.footSpot.toFloat(), kBallRadius, uniform);
    TableState t;
    t.positions[0] = rack::breakSpot(g.headSpot.toFloat(), 1);
    for (size_t n = 1; n < kBallCount; ++n) t.positions[n] = rack[n - 1];
    const Vector3 aim = rack::breakAim(g.footSpot.toFloat(), 1) - t.positions[0];
    const StrikeInput s = along(t, aim, 1.55f * rack::kBreakStrength);
    const Judgement a = judgeShot(t, s), b = judgeShot(t, s);
    EXPECT_TRUE(sameBits(a, b));
    EXPECT_TRUE(a.cameToRest);
    EXPECT_TRUE(a.frame.ballsStruck);
    EXPECT_GT(a.ticks, 320u);  // a break runs for seconds
    bool solids = false, stripes = false;
    for (int n : a.pottedThisShot) (n > 0 && n < 8 ? solids : stripes) |= n > 0 && n != 8;
    if (!a.foul && solids != stripes) {
      EXPECT_TRUE(a.groupsAssigned);
      EXPECT_EQ(a.shooterOwnsSolids, solids);
    }
    // Every ball in play lies on the cloth, apart from the others.
    for (size_t i = 0; i < kBallCount; ++i) {
      if (a.potted[i]) continue;
      EXPECT_FLOAT_EQ(a.positions[i].z, kZ) << i;
      for (size_t k = i + 1; k < kBallCount; ++k)
        if (!a.potted[k]) {
          EXPECT_GE(Vector3::distance(a.positions[i], a.positions[k]), 2 * kBallRadius - 1e-5f);
        }
    }
  }
}

}  // namespace
}  // namespace rl::rules
