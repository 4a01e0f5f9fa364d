// Ball-on-cloth motion and ball-ball impacts, measured on the standard table.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "TableWorld.h"

namespace rl::physics {
namespace {

using testing::TableWorld;

struct RestitutionCase {
  const char* name;
  double restitution;
  bool rolling;  // cue ball arrives rolling rather than sliding without spin
  friend void PrintTo(const RestitutionCase& c, std::ostream* os) { *os << c.name; }
};

class Restitution : public ::testing::TestWithParam<RestitutionCase> {};

// A head-on hit between equal balls leaves (1 - e) / 2 of the speed with the cue ball and
// gives (1 + e) / 2 to the object ball. The cloth is frictionless here so that the figures are
// read straight after the impact, whatever the spin.
TEST_P(Restitution, HeadOnSplitsSpeedByRestitution) {
  const RestitutionCase& c = GetParam();
  WorldSettings s;
  s.muSlide = s.muRoll = s.muSpin = 0;
  TableWorld t(s);
  BodyId cue = t.add("WhiteBall", -2.0, -0.69);
  BodyId obj = t.add("Ball1", 0.0, -0.69);
  t.world.setMaterial(cue, {0.06, c.restitution});
  t.world.setMaterial(obj, {0.06, c.restitution});
  const double v0 = 5.0;
  t.world.setVelocity(cue, {v0, 0, 0});
  if (c.rolling) t.world.setAngularVelocity(cue, {0, -v0 / t.R(), 0});
  for (int i = 0; i < 400 && t.world.velocity(obj).x == 0; ++i) t.world.step();
  ASSERT_GT(t.world.velocity(obj).x, 0) << "no impact";
  EXPECT_NEAR(t.world.velocity(cue).x / v0, (1 - c.restitution) / 2, 1e-9);
  EXPECT_NEAR(t.world.velocity(obj).x / v0, (1 + c.restitution) / 2, 1e-9);
  EXPECT_NEAR(t.world.velocity(obj).y, 0, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, Restitution,
                         ::testing::Values(RestitutionCase{"Stun095", 0.95, false},
                                           RestitutionCase{"Rolling095", 0.95, true},
                                           RestitutionCase{"Stun080", 0.80, false}),
                         testing::CaseName());

enum class Outcome { Stop, Follow, Draw };

struct SpinCase {
  const char* name;
  double gap;    // distance between the ball centres before the strike
  double speed;  // cue ball speed off the tip, units/s (25.8 is full power)
  double tipZ;   // strike point height in ball radii: negative above the centre (top spin)
  Outcome outcome;
  friend void PrintTo(const SpinCase& c, std::ostream* os) { *os << c.name; }
};

class SpinShots : public ::testing::TestWithParam<SpinCase> {};

// A straight full hit; where the cue ball comes to rest (or is after 2 s), measured from the
// point where it touched the object ball.
TEST_P(SpinShots, CueBallStopsFollowsOrDraws) {
  const SpinCase& c = GetParam();
  TableWorld t;
  const double cueX = -4.5, objX = cueX + c.gap;
  BodyId cue = t.add("WhiteBall", cueX, -0.69);
  BodyId obj = t.add("Ball1", objX, -0.69);
  t.strike(cue, {1, 0, 0}, c.speed * t.g().ballMass, {0, 0, c.tipZ * t.R()});
  int ticks = 0;
  while (t.world.velocity(obj).x == 0 && ticks++ < 2000) t.world.step();
  ASSERT_GT(t.world.velocity(obj).x, 0) << "no impact";
  const double contactX = objX - 2 * t.R();
  for (int i = 0; i < 640 && !(t.world.velocity(cue) == Vec3{}); ++i) t.world.step();
  const double moved = t.world.position(cue).x - contactX;
  EXPECT_NEAR(t.world.position(cue).y, -0.69, 1e-9);
  switch (c.outcome) {
    case Outcome::Stop:
      EXPECT_LE(std::fabs(moved), t.R());
      break;
    case Outcome::Follow:
      EXPECT_GT(moved, t.R());
      break;
    case Outcome::Draw:
      EXPECT_LT(moved, -t.R());
      break;
  }
}

// The cloth's sliding friction turns a centre hit into rolling after 12 v^2 / (49 mu g) (0.42
// units at 4.7 units/s), so a soft centre-ball stun needs the cue ball close; from half a table
// it has long been rolling and follows. Draw is played from where back spin survives (at most
// 0.375 v^2 / (mu g) with the tip half a radius low: 2.4 units at 9.1 units/s). The short
// gaps keep the drawn ball off the cushion behind it.
INSTANTIATE_TEST_SUITE_P(Cases, SpinShots,
                         ::testing::Values(SpinCase{"StunCentreBallSoft", 0.38 + 0.05, 4.7, 0.0, Outcome::Stop},
                                           SpinCase{"FollowHalfTable", 5.37, 4.7, -0.5, Outcome::Follow},
                                           SpinCase{"FollowCentreBallHalfTable", 5.37, 4.7, 0.0, Outcome::Follow},
                                           SpinCase{"DrawFirm", 1.2, 9.1, 0.5, Outcome::Draw},
                                           SpinCase{"DrawSoft", 0.6, 4.7, 0.5, Outcome::Draw}),
                         testing::CaseName());

struct SlideCase {
  const char* name;
  double speed;  // units/s off the tip
  double tipZ;   // strike height in ball radii, negative above the centre
  friend void PrintTo(const SlideCase& c, std::ostream* os) { *os << c.name; }
};

class SlideToRoll : public ::testing::TestWithParam<SlideCase> {};

// The slip shrinks at 7/2 mu_s g, so sliding lasts 2 |u0| / (7 mu_s g).
TEST_P(SlideToRoll, EndsAtClosedFormTime) {
  const SlideCase& c = GetParam();
  TableWorld t;
  t.world.setTick(1.0 / 3200.0);
  BodyId cue = t.add("WhiteBall", -4.0, -0.69);
  t.strike(cue, {1, 0, 0}, c.speed * t.g().ballMass, {0, 0, c.tipZ * t.R()});
  Vec3 v = t.world.velocity(cue), w = t.world.angularVelocity(cue);
  double u0 = std::hypot(v.x + t.R() * w.y, v.y - t.R() * w.x);
  const WorldSettings& s = t.world.settings();
  double expected = 2 * u0 / (7 * s.muSlide * s.gravity);
  ASSERT_EQ(t.world.motionState(cue), MotionState::Sliding);
  while (t.world.motionState(cue) == MotionState::Sliding && t.world.time() < 2.0) t.world.step();
  ASSERT_EQ(t.world.motionState(cue), MotionState::Rolling);
  double measured = t.world.time() - 0.5 * t.world.tick();
  EXPECT_NEAR(measured / expected, 1.0, 0.02) << "measured " << measured << " s, expected " << expected;
  // Rolling means the contact point is still: w locked to v.
  v = t.world.velocity(cue);
  w = t.world.angularVelocity(cue);
  EXPECT_NEAR(v.x + t.R() * w.y, 0, 1e-9);
  EXPECT_GT(v.x, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SlideToRoll,
                         ::testing::Values(SlideCase{"CentreMedium", 4.7, 0.0}, SlideCase{"CentreFirm", 9.1, 0.0},
                                           SlideCase{"CentreStrong", 15.0, 0.0}, SlideCase{"TopSpin", 5.9, -0.5},
                                           SlideCase{"BackSpin", 9.1, 0.5}, SlideCase{"Soft", 1.76, 0.2}),
                         testing::CaseName());

// Straight full hits at full power on an open bed (no cushions), the tip half or all the way
// to the spin control's largest offset (1.65 / 20 above or below the centre): how far the
// cue ball runs on from, or draws back from, the point where it met the object ball. The
// object ball is taken away once hit, as if potted.
struct OpenBedShot {
  double spinPerSpeed;  // w / v right off the tip
  double travelled;     // from the contact point to where the cue ball rests, + forward
};

OpenBedShot openBedShot(double impulse, double tipZ) {
  World world;
  const TableGeometry g;
  BodyId cue = addTableBall(world, g, "WhiteBall", {0, 0, g.ballZ});
  BodyId obj = addTableBall(world, g, "Ball1", {2.0, 0, g.ballZ});
  world.applyImpulseAtPoint(cue, {impulse, 0, 0}, world.position(cue) + Vec3{0, 0, tipZ});
  OpenBedShot s;
  s.spinPerSpeed = world.angularVelocity(cue).y / world.velocity(cue).x;
  double contactX = 0;
  for (int i = 0; i < 320 * 60 && !(world.velocity(cue) == Vec3{} && contactX != 0); ++i) {
    world.step();
    if (world.enabled(obj) && !(world.velocity(obj) == Vec3{})) {
      contactX = world.position(cue).x;
      world.setEnabled(obj, false);
    }
  }
  EXPECT_NE(contactX, 0) << "no impact";
  EXPECT_EQ(world.velocity(cue), Vec3{}) << "still moving";
  s.travelled = world.position(cue).x - contactX;
  return s;
}

constexpr double kLargestTip = 1.65 / 20;  // the spin control's reach, 0.43 R

struct OffsetCase {
  const char* name;
  double impulse;  // the cue's full power
  double below;    // +1 draw (tip below the centre), -1 follow
  friend void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.name; }
};

class TipOffset : public ::testing::TestWithParam<OffsetCase> {};

// The offset keeps its meaning at full power: the tip leaves w / v = 5 b / (2 R^2), nothing
// cut by the spin cap, and the largest offset draws (or follows) clearly more than half of it.
TEST_P(TipOffset, FullOffsetGoesClearlyFurtherThanHalf) {
  const OffsetCase& c = GetParam();
  const double R = TableGeometry{}.ballRadius;
  OpenBedShot half = openBedShot(c.impulse, c.below * kLargestTip / 2);
  OpenBedShot full = openBedShot(c.impulse, c.below * kLargestTip);
  EXPECT_NEAR(half.spinPerSpeed, c.below * 5 * (kLargestTip / 2) / (2 * R * R), 1e-9);
  EXPECT_NEAR(full.spinPerSpeed, c.below * 5 * kLargestTip / (2 * R * R), 1e-9);
  // Draw comes back (travelled < 0), follow runs on.
  EXPECT_LT(c.below * half.travelled, -R) << "half offset " << half.travelled;
  EXPECT_GE(std::fabs(full.travelled), 1.25 * std::fabs(half.travelled))
      << "full " << full.travelled << ", half " << half.travelled;
  EXPECT_LT(c.below * full.travelled, c.below * half.travelled);
}

INSTANTIATE_TEST_SUITE_P(Cases, TipOffset,
                         ::testing::Values(OffsetCase{"DefaultCueDraw", TableGeometry{}.maxCueImpulse, 1},
                                           OffsetCase{"DefaultCueFollow", TableGeometry{}.maxCueImpulse, -1},
                                           OffsetCase{"StrongestCueDraw", TableGeometry{}.strongestCueImpulse, 1},
                                           OffsetCase{"StrongestCueFollow", TableGeometry{}.strongestCueImpulse, -1}),
                         testing::CaseName());

// The strongest cue at full power with the same offset draws and follows further than the
// default cue: the spin it gives grows with the speed instead of stopping at the cap. The
// distances go nearly as v^2 (1.35 for 30 against 25.8 units/s).
TEST(TipOffset, StrongerCueDrawsAndFollowsFurther) {
  const TableGeometry g;
  for (double below : {1.0, -1.0}) {
    const double weak = std::fabs(openBedShot(g.maxCueImpulse, below * kLargestTip).travelled);
    const double strong = std::fabs(openBedShot(g.strongestCueImpulse, below * kLargestTip).travelled);
    EXPECT_GE(strong, 1.2 * weak) << (below > 0 ? "draw" : "follow") << ": strongest " << strong << ", default "
                                  << weak;
  }
}

}  // namespace
}  // namespace rl::physics
