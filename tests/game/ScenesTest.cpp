// The four scenes, driven headless by touches on their buttons.
#include <gtest/gtest.h>

#include "accounts/AccountsEnvironment.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "scenes/Scenes.h"
#include "support/TempFolder.h"

namespace rl {
namespace {

using namespace rl::engine;

class ScenesTest : public ::testing::Test {
 protected:
  // The entry scene signs in: its stores live in a folder of the test's own, and no daemon
  // answers on the port it is pointed at.
  testing::TempFolder data;
  Preferences prefs{data.path()};
  CredentialStore creds{data.path()};
  NullBackend backend{1280, 720};
  Engine engine{backend};
  void SetUp() override {
    accounts::environment().preferences = &prefs;
    accounts::environment().credentials = &creds;
    accounts::environment().endpoints =
        accounts::ServiceEndpoints{"http://127.0.0.1:9", "127.0.0.1", 9, "127.0.0.1", 9, ""};
    accounts::environment().log = [](std::string_view) {};
    scenes::defineScenes(engine);
  }
  void TearDown() override { accounts::environment() = {}; }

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

TEST_F(ScenesTest, EveryPlaceholderSceneIsReachableFromTheMenu) {
  engine.loadScene("LoginSplash");
  engine.frame();
  engine.frame();
  EXPECT_NE(engine.find("LoginCanvas"), nullptr) << "a first start shows the login panel";
  EXPECT_EQ(engine.find("SplashCanvas"), nullptr);
  engine.loadScene("Menu");
  engine.frame();
  tap("Play OfflineButton");
  EXPECT_EQ(engine.activeScene().name(), "GameScene");
  EXPECT_NE(engine.find("Table/Cloth"), nullptr);
  tap("MenuButton");
  engine.loadScene("WinnerScene");
  engine.frame();
  EXPECT_EQ(engine.activeScene().name(), "WinnerScene");
  tap("MenuButton");
  tap("Switch UserButton");
  EXPECT_EQ(engine.activeScene().name(), "LoginSplash");
  EXPECT_NE(engine.find("LoginCanvas"), nullptr);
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
