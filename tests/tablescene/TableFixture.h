#pragma once
// The real table scene on the null backend, with the other device played in-process.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/device/DataDir.h"
#include "platform/engine/Engine.h"
#include "platform/rigidbody/Rigidbody.h"
#include "scenes/Scenes.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"
#include "table/CueController.h"
#include "table/FrameState.h"
#include "table/SpawnBallsScript.h"
#include "table/TableControls.h"

namespace rl::testing {

class TableTest : public ::testing::Test {
 protected:
  InProcessMatchChannel room;  // outlives the table, which unsubscribes when it goes
  engine::NullBackend backend{1280, 720, 16'666'667};
  engine::Engine engine{backend};
  std::filesystem::path data;

  void SetUp() override {
    data = std::filesystem::temp_directory_path() / ("rackline-table-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    DataDir::setOverride(data);
    scenes::defineScenes(engine);
    auto& t = scenes::tableSettings();
    t = {};
    t.table.rackSeed = 11;
    // As in a real session, the table opens a while after the app started.
    frames(60 * 7);
  }
  void TearDown() override {
    scenes::tableSettings() = {};
    std::filesystem::remove_all(data);
  }

  GameSession& gm() { return session(); }
  // A short turn clock, for the rest of the test (the session outlives the scenes).
  void shortClock(float seconds) { gm().match.playerTime = seconds; }
  CueController& cc() { return *sceneRef<CueController>().get(); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame();
  }
  template <typename P>
  bool runUntil(P done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      engine.frame();
    }
    return done();
  }

  // The cue ball put on the head spot, the cue with it, as a finger would before the break.
  void cueBallOnTheHeadSpot() {
    const Vector3 head{-2.9f, -0.69f, -0.24f};
    if (auto* rb = sceneObjects().balls[0]->getComponent<rigidbody::Rigidbody>()) {
      rb->setPosition(head);
      rb->setVelocity({});
    }
    cc().cue->setPosition({head.x, head.y, cc().cue->position().z});
    frames(1);
  }

  // An offline frame past its break with player 1's cue ball in hand.
  GameSession& offlineFrameWithCueInHand() {
    scenes::startOfflineFrame(engine);
    frames(60);
    GameSession& g = gm();
    FrameState& frame = frameOf(g);
    frame.ballsStruck = true;
    frame.hasCueInHand = true;
    return g;
  }

  void openOnline(bool owner, int table = 1) {
    GameSession& g = gm();
    resetAllData(g);
    g.match.offlineMode = false;
    g.match.roomOwner = owner;
    g.match.tableNumber = table;
    g.match.nameOpponent = "Rival";
    scenes::tableSettings().table.channel = &room;
    if (!owner) {
      g.match.initPositions.clear();
      for (int n = 1; n <= 15; ++n)
        g.match.initPositions.push_back(
            {1.0f + 0.4f * static_cast<float>(n % 5), -2.0f + 0.4f * static_cast<float>(n / 5), -0.24f});
    }
    engine.loadScene("GameScene");
    frames(2);
  }
};

}  // namespace rl::testing
