// The guide's geometry: which side the tangent line takes, line lengths by aim rating, and
// which balls are marked wrong.
#include <gtest/gtest.h>

#include <cmath>

#include "table/AimGuideGeometry.h"

namespace rl::guide {
namespace {

TEST(AimGuide, AngleIsTheUnfoldedBearingDifference) {
  struct Case {
    Vector3 a, b, c;
    float degrees;
  };
  for (Case k : {Case{{0, -1, 0}, {0, 0, 0}, {1, 0, 0}, 90},      // A below, C to the right
                 Case{{0, -1, 0}, {0, 0, 0}, {-1, 0, 0}, 90},     // or to the left: the same
                 Case{{0, -1, 0}, {0, 0, 0}, {0, 1, 0}, 180},     // straight on
                 Case{{-1, 1, 0}, {0, 0, 0}, {1, 1, 0}, 270}}) {  // bearings 135 and -135: not folded
    EXPECT_NEAR(AngleBetweenThreePoints(k.a, k.b, k.c), k.degrees, 1e-3);
  }
}

TEST(AimGuide, TangentLinePointsForwardAndLinesGrowWithAim) {
  const float r2 = 0.38f;
  struct Case {
    Vector3 cue, ghost, struck;
    int aim;
  };
  const Case cases[] = {
      // A cut to the left, a cut to the right, a full hit, and aiming back towards -x.
      {{-2, 0, kGuideZ}, {0, 0, kGuideZ}, {0.3f, 0.235f, -0.24f}, 0},
      {{-2, 0, kGuideZ}, {0, 0, kGuideZ}, {0.3f, -0.235f, -0.24f}, 4},
      {{-2, 0, kGuideZ}, {0, 0, kGuideZ}, {r2, 0, -0.24f}, 0},
      {{3, 1, kGuideZ}, {1, 1, kGuideZ}, {0.7f, 1.235f, -0.24f}, 2},
  };
  for (const Case& c : cases) {
    SideLines s = sideLines(c.cue, c.ghost, c.struck, c.aim);
    Vector3 d = Vector3{c.struck.x, c.struck.y, kGuideZ} - c.ghost;
    float len = 3 + 0.25f * static_cast<float>(c.aim);
    EXPECT_NEAR((s.objectBall[1] - s.objectBall[0]).magnitude(), len * d.magnitude(), 1e-4);
    Vector3 tangent = s.cueBall[1] - s.cueBall[0];
    EXPECT_NEAR(Vector3::dot(tangent, d), 0, 1e-4);  // perpendicular to the object ball's path
    Vector3 aim = c.ghost - c.cue;
    EXPECT_GE(Vector3::dot(tangent, aim), -1e-4);  // never back towards the shooter
    EXPECT_FLOAT_EQ(s.cueBall[1].z, kGuideZ);
  }
  // Rating 4 draws 4/3 the length of rating 0.
  SideLines a0 = sideLines({-2, 0, kGuideZ}, {0, 0, kGuideZ}, {0.3f, 0.235f, 0}, 0);
  SideLines a4 = sideLines({-2, 0, kGuideZ}, {0, 0, kGuideZ}, {0.3f, 0.235f, 0}, 4);
  EXPECT_NEAR((a4.objectBall[1] - a4.objectBall[0]).magnitude() / (a0.objectBall[1] - a0.objectBall[0]).magnitude(),
              4.0f / 3.0f, 1e-4);
}

TEST(AimGuide, WrongBallIsTheOtherGroupOnly) {
  struct Case {
    int n;
    bool types, solids, wrong;
  };
  for (Case c : {Case{3, false, true, false}, Case{12, false, true, false}, Case{12, true, true, true},
                 Case{3, true, true, false}, Case{3, true, false, true}, Case{8, true, true, false},
                 Case{8, true, false, false}, Case{0, true, true, false}}) {
    EXPECT_EQ(isWrongBall(c.n, c.types, c.solids), c.wrong) << c.n << c.types << c.solids;
  }
}

TEST(AimGuide, OutlineClosesOnItsFirstPoint) {
  auto pts = circlePoints(20, 0.18f, 0.18f);
  ASSERT_EQ(pts.size(), 21u);
  EXPECT_NEAR(pts[0].x, std::sin(20 * kDeg2Rad) * 0.18f, 1e-6);
  EXPECT_NEAR((pts.front() - pts.back()).magnitude(), 0, 1e-5);
  for (auto& p : pts) EXPECT_NEAR(p.magnitude(), 0.18f, 1e-5);
}

}  // namespace
}  // namespace rl::guide
