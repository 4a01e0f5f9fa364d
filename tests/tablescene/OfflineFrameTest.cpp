// A whole offline frame played by the bot for both players, and the offline hand-over.
#include "TableFixture.h"
#include "platform/engine/Animation.h"
#include "platform/rigidbody/Rigidbody.h"
#include "state/StaticStrings.h"
#include "table/BallBodies.h"
#include "table/TableBot.h"

namespace rl::testing {
namespace {

TEST_F(TableTest, BotsPlayAFrameToAResultAndEveryPotEndsInTheRail) {
  std::vector<std::string> lines;
  for (uint32_t seed : {3u, 21u}) {
    SCOPED_TRACE(seed);
    lines.clear();
    auto& t = scenes::tableSettings();
    t.bots = true;
    t.botReport = [&](const std::string& l) { lines.push_back(l); };
    t.table.rackSeed = seed;
    scenes::startOfflineFrame(engine);
    frames(2);
    ASSERT_TRUE(runUntil([&] { return cc().resultShown; }, 60 * 60 * 30)) << (lines.empty() ? "" : lines.back());
    // Keep the table open past the banner, so the last drops reach the rail.
    engine.find("YouWonMessage")->getComponent<engine::Animation>()->stop();
    frames(60 * 40);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("result: player ", 0), 0u) << lines.back();
    int potted = 0, inRail = 0;
    bool blackDown = false;
    for (size_t n = 1; n < gm().balls.size(); ++n) {
      engine::GameObject* b = gm().balls[n].get();
      auto* body = b->getComponent<LockZPosition>();
      if (!body->poted) {
        // A ball still in play lies on the bed.
        EXPECT_FLOAT_EQ(b->position().z, -0.24f) << n;
        EXPECT_LT(std::abs(b->position().x), 5.4f) << n;
        continue;
      }
      ++potted;
      blackDown |= n == 8;
      if (b->position().z > 5 && std::abs(b->position().x - 6.4f) < 0.3f) ++inRail;
    }
    EXPECT_EQ(potted, gm().solidPoted + gm().stripedPoted + (blackDown ? 1 : 0));
    EXPECT_EQ(inRail, potted);
    EXPECT_TRUE(blackDown || gm().iLost);  // a frame is won only by the 8
    engine.loadScene("Menu");
    frames(1);
    t.bots = false;
  }
}

// Fouls the judgement sets once the balls are at rest are cleared again by the hand-over in
// the same call; the bot's line must still name them, and name the shot for what it was.
TEST_F(TableTest, TheBotsLineNamesTheShotAndTheFoulJudgedAtRest) {
  struct Case {
    const char* name;
    std::function<void(GameManager&)> setUp;
    std::string opening, foul;
  };
  const Case cases[] = {
      {"a break that drives one ball to one cushion",
       [](GameManager& g) {
         // Only the apex ball stays: it goes to the foot cushion and nothing drops.
         size_t apex = 1;
         for (size_t n = 1; n < g.balls.size(); ++n)
           if (g.balls[n]->position().x < g.balls[apex]->position().x) apex = n;
         for (size_t n = 1; n < g.balls.size(); ++n) g.balls[n]->setActive(n == apex);
       },
       "shot 1: player 1 breaks;", StaticStrings::invalidStrike},
      {"no ball left to aim at after the break",
       [](GameManager& g) {
         g.ballsStriked = true;
         for (size_t n = 1; n < g.balls.size(); ++n) g.balls[n]->setActive(false);
       },
       "shot 1: player 1 plays without a target;", StaticStrings::faultCueBallDidntStrike},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    auto& t = scenes::tableSettings();
    t.bots = true;
    t.botReport = [&](const std::string& l) { lines.push_back(l); };
    t.table.rackSeed = 14;  // with this rack and the bot's error both the apex ball and the cue ball stay up
    scenes::startOfflineFrame(engine);
    auto* bot = engine.find("Bot")->getComponent<TableBot>();
    bot->setEnabled(false);  // until the table is laid out for the case
    frames(2);
    c.setUp(gm());
    bot->setEnabled(true);
    ASSERT_TRUE(runUntil([&] { return !lines.empty(); }, 60 * 60));
    const std::string& line = lines.front();
    EXPECT_EQ(line.rfind(c.opening, 0), 0u) << line;
    EXPECT_TRUE(line.ends_with("; foul: " + c.foul)) << line;
    engine.loadScene("Menu");
    frames(1);
    t.bots = false;
  }
}

TEST_F(TableTest, ACleanMissOfflineHandsTheTurnAndBallInHandWithATurnMessage) {
  scenes::startOfflineFrame(engine);
  frames(60 * 7);  // the break message has come and gone
  GameManager& g = gm();
  g.ballsStriked = true;
  g.firstBallTouched = true;
  g.ballTouchedBand = 2;
  g.validPot = false;
  cc().setTurnOffline(true);
  EXPECT_EQ(g.offlinePlayerTurn, 2);
  EXPECT_TRUE(g.hasCueInHand);
  EXPECT_TRUE(cc().ballHand->activeSelf());
  EXPECT_EQ(g.faultMessage, "");
  frames(60 * 6);  // behind the break message
  EXPECT_EQ(engine.find("BubbleText")->getComponent<engine::Text>()->text, "Player 2 turn");
}

}  // namespace
}  // namespace rl::testing

namespace rl::testing {
namespace {

TEST_F(TableTest, ACueBallPottedAloneComesBackOnTheCentreSpotForTheOtherPlayer) {
  scenes::startOfflineFrame(engine);
  frames(60);
  GameManager& g = gm();
  g.ballsStriked = true;  // past the break
  engine::GameObject* white = g.balls[0].get();
  auto* rb = white->getComponent<rigidbody::Rigidbody>();
  rb->setPosition({-4.6f, 1.25f, -0.24f});  // a short way out from the top-left corner pocket
  cc().cue->setPosition({-4.6f, 1.25f, cc().cue->position().z});
  cc().cue->setRotation(Quaternion::eulerZ(135));
  cc().steps = 12;
  cc().shouldShot = true;
  ASSERT_TRUE(runUntil([&] { return g.offlinePlayerTurn == 2; }, 60 * 30));
  EXPECT_TRUE(white->activeInHierarchy());
  EXPECT_NEAR(white->position().x, 0, 1e-4);
  EXPECT_NEAR(white->position().y, -0.69f, 1e-4);
  EXPECT_TRUE(g.hasCueInHand);
  frames(5);
  EXPECT_TRUE(white->getComponent<FakeShadowController>()->shadow->activeSelf());
  EXPECT_TRUE(white->getComponent<LockZPosition>()->ballActive);
  frames(60 * 2);  // it has not been switched off by a late drop call
  EXPECT_TRUE(white->activeInHierarchy());
}

}  // namespace
}  // namespace rl::testing

namespace rl::testing {
namespace {

// A shot that never reaches the ball it was aimed at leaves the first-contact correction
// unfired; the cue ball the next player then places must stay where it was put, not jump
// back to that shot's contact point.
TEST_F(TableTest, ACueBallPlacedAfterAShotThatFellShortStaysWhereItWasPut) {
  scenes::startOfflineFrame(engine);
  frames(60);
  GameManager& g = gm();
  g.ballsStriked = true;  // past the break: the rack is just something to aim at
  cc().cue->setRotation(Quaternion::eulerZ(0));
  cc().drawTargetLines();
  ASSERT_TRUE(cc().ballCollideFirst);
  cc().steps = 1;
  cc().shouldShot = true;
  ASSERT_TRUE(runUntil([&] { return g.offlinePlayerTurn == 2; }, 60 * 30));
  ASSERT_TRUE(g.hasCueInHand);
  auto* rb = g.balls[0]->getComponent<rigidbody::Rigidbody>();
  // Beyond the rack along the old line, so a cast from that shot's start would find a ball.
  rb->setPosition({4.6f, 1.2f, -0.24f});  // as a finger drags it
  rb->setVelocity({});
  frames(30);
  EXPECT_NEAR(g.balls[0]->position().x, 4.6f, 1e-4);
  EXPECT_NEAR(g.balls[0]->position().y, 1.2f, 1e-4);
}

}  // namespace
}  // namespace rl::testing
