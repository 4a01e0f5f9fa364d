// The game record: one instance, its initial values, and what a reset keeps.
#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "state/GameManager.h"

namespace rl {
namespace {

// Reads the single instance as the process created it, so it has to run before the tests below,
// which change that instance and leave some values changed.
TEST(GameManager, OneInstanceWithTheFreshProcessValues) {
  GameManager& a = GameManager::Instance();
  GameManager& b = GameManager::Instance();
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(a.payoutCoins, 15000000);
  EXPECT_FLOAT_EQ(a.playerTime, 60);
  EXPECT_EQ(a.ownedCues, "'0'");
  EXPECT_EQ(a.offlinePlayerTurn, 1);
  EXPECT_TRUE(a.opponentActive);
  EXPECT_TRUE(a.offlinePlayer1OwnSolid);
  // The list is held through a pointer, which must be set from the start because callers use it
  // without creating it.
  EXPECT_TRUE(a.ballTouchBeforeStrike && a.ballTouchBeforeStrike->empty());
}

TEST(GameManager, ResetAfterAnOfflineFrameClearsTheFrameAndKeepsTheSetUp) {
  GameManager& gm = GameManager::Instance();
  // Every field here is given a value other than the one expected after the reset, or one that the
  // reset must leave alone, so both effects can be told apart.
  gm.offlineMode = true;
  gm.offlinePlayerTurn = 2;
  gm.offlinePlayer1OwnSolid = false;
  gm.tableNumber = 0;
  gm.roomOwner = true;
  gm.payoutCoins = 500;
  gm.iWon = true;
  gm.coinsCount = 1234;
  gm.wasFault = gm.hasCueInHand = gm.ballsStriked = gm.stopTimer = true;
  gm.solidPoted = 3;
  gm.faultMessage = "You poted cue ball";
  gm.opponentActive = false;
  gm.messageTime = 2.5f;
  gm.ballTouchBeforeStrike->push_back("Ball3");
  // A second hold on the same list, taken before the reset, to see whether the list is emptied in
  // place or replaced.
  auto oldList = gm.ballTouchBeforeStrike;

  gm.resetAllData();
  EXPECT_FALSE(gm.offlineMode);
  EXPECT_EQ(gm.offlinePlayerTurn, 1);
  EXPECT_TRUE(gm.offlinePlayer1OwnSolid);
  EXPECT_FALSE(gm.wasFault || gm.hasCueInHand || gm.ballsStriked || gm.stopTimer);
  EXPECT_EQ(gm.solidPoted, 0);
  EXPECT_EQ(gm.faultMessage, "");
  EXPECT_TRUE(gm.opponentActive);
  EXPECT_FLOAT_EQ(gm.messageTime, 0);
  // The set-up, the result and the player stay.
  EXPECT_TRUE(gm.roomOwner);
  EXPECT_EQ(gm.payoutCoins, 500);
  EXPECT_TRUE(gm.iWon);
  EXPECT_EQ(gm.coinsCount, 1234);
  // A new list: whoever held the old one keeps its contents.
  EXPECT_NE(gm.ballTouchBeforeStrike, oldList);
  EXPECT_TRUE(gm.ballTouchBeforeStrike->empty());
  EXPECT_EQ(*oldList, std::vector<std::string>{"Ball3"});
}

// The game record outlives any scene and engine, so it may hold scene objects only through handles
// that turn empty when their scene goes.
TEST(GameManager, SceneReferencesGoStaleWithTheirSceneAndTheDialogShowsText) {
  using namespace rl::engine;
  NullBackend backend;
  Engine engine(backend);
  GameManager& gm = GameManager::Instance();
  engine.defineScene("Menu", [&](Scene& s) {
    GameObject* d = s.create("Dialog");
    gm.dialog = d;
    gm.dialogText = s.create("Text", d)->addComponent<Text>();
    // Hidden at first, so that finding it active later proves OpenDialog showed it.
    d->setActive(false);
  });
  engine.defineScene("GameScene", [](Scene& s) { s.create("Table"); });
  engine.loadScene("Menu");
  gm.OpenDialog("Not Enough Coins!");
  EXPECT_TRUE(gm.dialog->activeSelf());
  EXPECT_EQ(gm.dialogText->text, "Not Enough Coins!");
  // No frame is running, so the menu is unloaded at once and the handles can be checked on the
  // next lines.
  engine.loadScene("GameScene");
  EXPECT_FALSE(gm.dialog);
  EXPECT_FALSE(gm.dialogText);
  gm.OpenDialog("Not Enough Coins!");  // no dialog in this scene: nothing happens, nothing breaks
}

}  // namespace
}  // namespace rl
