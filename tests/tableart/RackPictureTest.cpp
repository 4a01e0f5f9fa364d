// The racked table as the game scene draws it.
#include <set>

#include "ArtFixture.h"
#include "platform/engine/GameObject.h"
#include "rules/RackLayout.h"
#include "scenes/Scenes.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"
#include "table/BallBodies.h"
#include "table/art/BallRenderer.h"

namespace rl::art::testing {
namespace {

// Opens an offline frame and walks the ball list once, checking each ball's own parts while
// collecting its position and pixels. The checks after the loop then compare the balls with one
// another and with the expected layout.
TEST_F(ArtTest, GameSceneShowsSixteenBallsRackedWithoutOverlapAndACue) {
  scenes::defineScenes(engine);
  scenes::startOfflineFrame(engine);
  engine.frame();
  engine.frame();
  auto& balls = sceneObjects().balls;
  // Fatal, because the loop below indexes up to 15 without a bounds check.
  ASSERT_EQ(balls.size(), 16u);
  std::vector<Vector3> at;
  std::set<std::vector<uint32_t>> faces;
  for (int n = 0; n <= 15; ++n) {
    std::string name = n == 0 ? "WhiteBall" : "Ball" + std::to_string(n);
    SCOPED_TRACE(name);
    engine::GameObject* g = balls[static_cast<size_t>(n)].get();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->tag, name);
    auto* ball = g->getComponent<BallRenderer>();
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->number, n);
    ASSERT_NE(ball->texture(), nullptr) << "not drawn";
    // The set merges identical pixel buffers, so two balls sharing a face would leave fewer than
    // 16 entries.
    faces.insert(ball->texture()->pixels());
    EXPECT_NE(g->getComponent<FakeShadowController>(), nullptr);
    at.push_back(g->position());
  }
  EXPECT_EQ(faces.size(), 16u);
  const Vector3 foot{2.7f, -0.69f, -0.24f};
  Vector3 centre = rack::slotPosition(foot, 0.19f, {2, 1});
  // The 8 in the middle of the triangle, up to the rack's jitter (a fraction of a percent of a
  // diameter, pressed apart).
  EXPECT_NEAR(at[8].x, centre.x, 0.02f * 0.38f);
  // The tolerance is 0.02 * 0.38 = 0.0076 units on each axis.
  EXPECT_NEAR(at[8].y, centre.y, 0.02f * 0.38f);
  EXPECT_NEAR(at[0].x, -2.9f, 1e-4);
  for (size_t i = 0; i < at.size(); ++i) {
    EXPECT_FLOAT_EQ(at[i].z, -0.24f);
    // Starting at i + 1 takes each pair once, 120 for 16 balls; centres must be at least 0.3799
    // apart, which lets touching balls pass despite rounding.
    for (size_t j = i + 1; j < at.size(); ++j)
      EXPECT_GE(Vector3::distance(at[i], at[j]), 2 * 0.19f - 1e-4f) << i << " " << j;
  }
  EXPECT_NE(engine.find("Cue"), nullptr);
}

}  // namespace
}  // namespace rl::art::testing
