// The four scenes, driven headless by touches on their buttons.
#include <gtest/gtest.h>

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "scenes/Scenes.h"

namespace rl {
namespace {

using namespace rl::engine;

class ScenesTest : public ::testing::Test {
 protected:
  NullBackend backend{1280, 720};
  Engine engine{backend};
  void SetUp() override { scenes::defineScenes(engine); }

  // Presses the named button where it shows on screen, through the overlay camera.
  void tap(const std::string& name) {
    GameObject* b = engine.find(name);
    ASSERT_NE(b, nullptr) << name;
    Camera* cam = engine.cameraForLayer(b->layer);
    ASSERT_NE(cam, nullptr);
    Vector3 s = cam->worldToScreenPoint(b->position());
    engine.input().push(InputEvent::down(0, {s.x, s.y}));
    engine.input().push(InputEvent::up(0, {s.x, s.y}));
    engine.frame();
    engine.frame();
  }
};

TEST_F(ScenesTest, EveryPlaceholderSceneIsReachableFromTheEntryScene) {
  engine.loadScene("LoginSplash");
  engine.frame();
  tap("PlayButton");
  EXPECT_EQ(engine.activeScene().name(), "Menu");
  tap("Play OfflineButton");
  EXPECT_EQ(engine.activeScene().name(), "GameScene");
  EXPECT_NE(engine.find("Table/Cloth"), nullptr);
  tap("MenuButton");
  tap("ResultsButton");
  EXPECT_EQ(engine.activeScene().name(), "WinnerScene");
  tap("MenuButton");
  tap("Sign OutButton");
  EXPECT_EQ(engine.activeScene().name(), "LoginSplash");
}

TEST_F(ScenesTest, TheTableSceneShowsAtLeastFourteenPointTwoUnitsAcrossOnAnyScreenShape) {
  for (auto [w, h] : {std::pair{1280, 720}, std::pair{2400, 1080}, std::pair{1024, 768}}) {
    SCOPED_TRACE(w);
    backend.setScreenSize(w, h);
    engine.loadScene("GameScene");
    engine.frame();
    Camera* cam = engine.mainCamera();
    ASSERT_NE(cam, nullptr);
    Vector3 left = cam->screenToWorldPoint({0, 0, 0}), right = cam->screenToWorldPoint({static_cast<float>(w), 0, 0});
    EXPECT_GE(right.x - left.x, 14.2f - 1e-3);
    EXPECT_EQ(engine.qualityLevel(), 5);
  }
}

}  // namespace
}  // namespace rl
