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
  double gap;       // distance between the ball centres before the strike
  double speed;     // cue ball speed off the tip, units/s (25.8 is full power)
  double tipZ;      // strike point height in ball radii: negative above the centre (top spin)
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
    case Outcome::Stop: EXPECT_LE(std::fabs(moved), t.R()); break;
    case Outcome::Follow: EXPECT_GT(moved, t.R()); break;
    case Outcome::Draw: EXPECT_LT(moved, -t.R()); break;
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

}  // namespace
}  // namespace rl::physics
