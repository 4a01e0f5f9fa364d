// The game session: one per engine unless the app binds its own, its initial values, what a
// reset keeps, and the scene objects that go with their scene.
#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"
#include "table/FrameState.h"

namespace rl {
namespace {

TEST(GameSession, EachEngineLendsItsOwnSessionWithTheInitialValues) {
  using namespace rl::engine;
  NullBackend backend;
  {
    Engine engine(backend);
    GameSession& a = session();
    FrameState& frame = frameOf(a);
    EXPECT_EQ(&a, &session());
    EXPECT_EQ(a.match.payoutCoins, 15000000);
    EXPECT_FLOAT_EQ(a.match.playerTime, 60);
    EXPECT_EQ(a.profile.ownedCues, "'0'");
    EXPECT_EQ(frame.offlinePlayerTurn, 1);
    EXPECT_TRUE(a.match.opponentActive);
    EXPECT_TRUE(frame.offlinePlayer1OwnSolid);
    EXPECT_TRUE(frame.ballTouchBeforeStrike && frame.ballTouchBeforeStrike->empty());
    a.match.payoutCoins = 500;
    frame.offlinePlayerTurn = 2;
  }
  {
    // What one run changed is gone with its engine.
    Engine engine(backend);
    EXPECT_EQ(session().match.payoutCoins, 15000000);
    EXPECT_EQ(frameOf(session()).offlinePlayerTurn, 1);
  }
  {
    // The app's own session, once bound, is the one every scene sees.
    GameSession owned;
    owned.profile.coinsCount = 77;
    Engine engine(backend);
    engine.services().bind(owned);
    EXPECT_EQ(&session(), &owned);
    engine.defineScene("Menu", [](Scene&) { session().profile.coinsCount += 1; });
    engine.loadScene("Menu");
    EXPECT_EQ(owned.profile.coinsCount, 78);
  }
}

TEST(GameSession, ResetAfterAnOfflineFrameClearsTheFrameAndKeepsTheSetUp) {
  GameSession gm;
  gm.match.offlineMode = true;
  frameOf(gm).offlinePlayerTurn = 2;
  frameOf(gm).offlinePlayer1OwnSolid = false;
  gm.match.tableNumber = 0;
  gm.match.roomOwner = true;
  gm.match.payoutCoins = 500;
  gm.match.iWon = true;
  gm.profile.coinsCount = 1234;
  frameOf(gm).wasFault = frameOf(gm).hasCueInHand = frameOf(gm).ballsStruck = frameOf(gm).stopTimer = true;
  frameOf(gm).solidsPotted = 3;
  frameOf(gm).faultMessage = "You poted cue ball";
  gm.match.opponentActive = false;
  frameOf(gm).messageTime = 2.5f;
  frameOf(gm).ballTouchBeforeStrike->push_back("Ball3");
  auto oldList = frameOf(gm).ballTouchBeforeStrike;

  resetAllData(gm);
  EXPECT_FALSE(gm.match.offlineMode);
  EXPECT_EQ(frameOf(gm).offlinePlayerTurn, 1);
  EXPECT_TRUE(frameOf(gm).offlinePlayer1OwnSolid);
  EXPECT_FALSE(frameOf(gm).wasFault || frameOf(gm).hasCueInHand || frameOf(gm).ballsStruck || frameOf(gm).stopTimer);
  EXPECT_EQ(frameOf(gm).solidsPotted, 0);
  EXPECT_EQ(frameOf(gm).faultMessage, "");
  EXPECT_TRUE(gm.match.opponentActive);
  EXPECT_FLOAT_EQ(frameOf(gm).messageTime, 0);
  // The set-up, the result and the player stay.
  EXPECT_TRUE(gm.match.roomOwner);
  EXPECT_EQ(gm.match.payoutCoins, 500);
  EXPECT_TRUE(gm.match.iWon);
  EXPECT_EQ(gm.profile.coinsCount, 1234);
  // A new list: whoever held the old one keeps its contents.
  EXPECT_NE(frameOf(gm).ballTouchBeforeStrike, oldList);
  EXPECT_TRUE(frameOf(gm).ballTouchBeforeStrike->empty());
  EXPECT_EQ(*oldList, std::vector<std::string>{"Ball3"});
}

TEST(GameSession, SceneObjectsGoStaleWithTheirSceneAndTheDialogShowsText) {
  using namespace rl::engine;
  NullBackend backend;
  Engine engine(backend);
  engine.defineScene("Menu", [](Scene& s) {
    GameObject* d = s.create("Dialog");
    sceneObjects().dialog = d;
    sceneObjects().dialogText = s.create("Text", d)->addComponent<Text>();
    d->setActive(false);
  });
  engine.defineScene("GameScene", [](Scene& s) { s.create("Table"); });
  engine.loadScene("Menu");
  sceneObjects().OpenDialog("Not Enough Coins!");
  EXPECT_TRUE(sceneObjects().dialog->activeSelf());
  EXPECT_EQ(sceneObjects().dialogText->text, "Not Enough Coins!");
  engine.loadScene("GameScene");
  EXPECT_FALSE(sceneObjects().dialog);
  EXPECT_FALSE(sceneObjects().dialogText);
  sceneObjects().OpenDialog("Not Enough Coins!");  // no dialog in this scene: nothing happens, nothing breaks
}

}  // namespace
}  // namespace rl
