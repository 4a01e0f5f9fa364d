// The racked picture on the game scene.
#include <set>

#include "ArtFixture.h"
#include "platform/engine/GameObject.h"
#include "scenes/Scenes.h"
#include "table/art/BallRenderer.h"

namespace rl::art::testing {
namespace {

TEST_F(ArtTest, GameSceneShowsSixteenBallsRackedWithoutOverlapAndACue) {
  scenes::defineScenes(engine);
  engine.loadScene("GameScene");
  engine.frame();
  std::vector<Vector3> at;
  std::set<std::vector<uint32_t>> faces;
  for (int n = 0; n <= 15; ++n) {
    std::string name = n == 0 ? "WhiteBall" : "Ball" + std::to_string(n);
    SCOPED_TRACE(name);
    engine::GameObject* g = engine.find("RackPicture/" + name);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->tag, name);
    auto* ball = g->getComponent<BallRenderer>();
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->number, n);
    ASSERT_NE(ball->texture(), nullptr) << "not drawn";
    faces.insert(ball->texture()->pixels());
    EXPECT_NE(g->getComponent<BallShadowRenderer>(), nullptr);
    at.push_back(g->position());
  }
  EXPECT_EQ(faces.size(), 16u);
  EXPECT_NEAR(at[1].x, 2.7f, 1e-4);  // the apex on the foot spot
  EXPECT_NEAR(at[1].y, -0.69f, 1e-4);
  EXPECT_NEAR(at[0].x, -2.9f, 1e-4);
  for (size_t i = 0; i < at.size(); ++i)
    for (size_t j = i + 1; j < at.size(); ++j) EXPECT_GE(Vector3::distance(at[i], at[j]), 2 * 0.19f) << i << " " << j;
  EXPECT_NE(engine.find("RackPicture/Cue"), nullptr);
}

}  // namespace
}  // namespace rl::art::testing
