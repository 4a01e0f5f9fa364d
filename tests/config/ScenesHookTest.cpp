// The remote-settings objects in the game's own scenes: one controller for the app's life, its
// panel drawn by every scene's overlay camera, the promotion panel in the menu.
#include <gtest/gtest.h>

#include "config/ConfigEnvironment.h"
#include "config/ConfigScenes.h"
#include "config/GameConfigManager.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "scenes/Scenes.h"
#include "ui/SceneKit.h"

namespace rl::config {
namespace {

struct Reachable : Reachability {
  // Answers within the call itself, so the network wait passes without a transport or a daemon.
  void check(std::function<void(bool)> done) override { done(true); }
};

TEST(ScenesHook, OneControllerLivesAcrossTheScenesAndItsPanelShowsInEachOfThem) {
  // The config code has its own copies of these two values. If they drifted from those of the
  // scenes, the overlay camera would miss the panel or frame it wrongly, so a difference stops the
  // build.
  static_assert(kOverlayLayer == scenes::kUiLayer && kOverlayHalfHeight == scenes::kUiHalfHeight);
  Reachable reachable;
  environment().reachability = &reachable;
  environment().settingsBaseUrl = "http://127.0.0.1:9";
  environment().log = [](std::string_view) {};
  {
    // The engine lives in an inner block so that its end can be observed: the check after the
    // block expects the controller to be gone with it.
    engine::NullBackend backend{1280, 720};
    engine::Engine engine(backend);
    scenes::defineScenes(engine);
    engine.loadScene("LoginSplash");
    engine.frame();
    GameConfigManager* first = GameConfigManager::instance.get();
    ASSERT_NE(first, nullptr);
    // LoginSplash, where the controller first appeared, comes up a second time, and Menu does too.
    // Neither visit may replace the first controller.
    for (const char* scene : {"Menu", "WinnerScene", "LoginSplash", "GameScene", "Menu"}) {
      SCOPED_TRACE(scene);
      engine.loadScene(scene);
      engine.frame();
      EXPECT_EQ(GameConfigManager::instance.get(), first);
      first->updatePanel->NoNetwork();
      engine::GameObject* tips = &first->updatePanel->Tips->gameObject();
      engine::Camera* cam = engine.cameraForLayer(tips->layer);
      ASSERT_NE(cam, nullptr);
      EXPECT_GT(cam->depth, 0) << "the overlay, above the table";
      EXPECT_EQ(engine.find("RecommendGame") != nullptr, std::string(scene) == "Menu");
    }
  }
  EXPECT_FALSE(GameConfigManager::instance);
  // The environment outlives the test while the reachability object is local, so the pointer to it
  // is dropped here.
  environment() = {};
}

}  // namespace
}  // namespace rl::config
