// A whole offline frame played by the bot for both players, and the offline hand-over.
#include "TableFixture.h"
#include "platform/engine/Animation.h"
#include "platform/engine/Camera.h"
#include "platform/rigidbody/PhysicsWorld.h"
#include "platform/rigidbody/Rigidbody.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"
#include "table/BallBodies.h"
#include "table/EightBallRules.h"
#include "table/FrameState.h"
#include "table/ShotReplay.h"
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
    for (size_t n = 1; n < sceneObjects().balls.size(); ++n) {
      engine::GameObject* b = sceneObjects().balls[n].get();
      auto* body = b->getComponent<LockZPosition>();
      if (!body->potted) {
        // A ball still in play lies on the bed.
        EXPECT_FLOAT_EQ(b->position().z, -0.24f) << n;
        EXPECT_LT(std::abs(b->position().x), 5.4f) << n;
        continue;
      }
      ++potted;
      blackDown |= n == 8;
      if (b->position().z > 5 && std::abs(b->position().x - 6.4f) < 0.3f) ++inRail;
    }
    EXPECT_EQ(potted, frameOf(gm()).solidsPotted + frameOf(gm()).stripesPotted + (blackDown ? 1 : 0));
    EXPECT_EQ(inRail, potted);
    EXPECT_TRUE(blackDown || gm().match.iLost);  // a frame is won only by the 8
    engine.loadScene("Menu");
    frames(1);
    t.bots = false;
  }
}

// The computer's shots depend on the rack and the seed alone: however its thinking is sliced
// over frames, and with a replay watched in between (as soon as a shot has come to rest, or
// while the computer holds its aim with the cue ball already placed), every shot is the same plan and leaves every ball
// on the bed bit for bit where it did.
TEST_F(TableTest, TheComputersShotsAreTheSameWhateverTheSliceOrAReplayWatched) {
  struct Shot {
    PlannedShot plan;
    std::vector<std::pair<physics::BodyId, physics::Vec3>> onTheBed;
  };
  enum class Watch { Never, AtRest, WhileAiming };
  struct Case {
    const char* name;
    long slice;
    int replayAfter;  // shot whose replay is watched, 0 none
    Watch when;
  };
  auto play = [&](std::array<BotLevel, 2> levels, uint32_t rack, const Case& c) {
    std::vector<Shot> shots;
    auto& t = scenes::tableSettings();
    t.bots = true;
    t.botLevels = levels;
    t.table.rackSeed = rack;
    scenes::startOfflineFrame(engine);
    frames(1);
    auto* bot = engine.find("Bot")->getComponent<TableBot>();
    auto* replay = engine.find("ShotReplay")->getComponent<ShotReplay>();
    const physics::World& w = rigidbody::PhysicsWorld::of(engine)->world();
    bot->workPerFrame = c.slice;
    bot->onShot = [&](const TableBot::ShotRecord&) {
      Shot s{bot->plannedShot(), {}};
      for (physics::BodyId id = 0; id < w.bodyCount(); ++id)
        if (w.enabled(id) && !w.inRail(id) && w.constraints(id) != physics::kFreezeNone)
          s.onTheBed.push_back({id, w.position(id)});
      shots.push_back(s);
    };
    bool watched = false;
    const bool ended = runUntil(
        [&] {
          const bool now = c.when == Watch::AtRest || bot->holdingFor() > 0.2;
          if (!watched && c.replayAfter > 0 && bot->shotsPlayed() == c.replayAfter && now && replay->canWatch()) {
            replay->watch(1.0f);
            watched = true;
          }
          return cc().resultShown;
        },
        60 * 60 * 30);
    EXPECT_TRUE(ended);
    EXPECT_EQ(watched, c.replayAfter > 0) << "the replay was never watched";
    engine.loadScene("Menu");
    frames(1);
    t = {};
    return shots;
  };
  const Case cases[] = {
      {"a smaller slice", 1200, 0, Watch::Never},
      {"the whole plan in one frame, a replay watched once shot 2 is at rest", 100'000'000, 2, Watch::AtRest},
      {"a replay watched while it aims, small slices", 300, 3, Watch::WhileAiming},
  };
  struct Frame {
    std::array<BotLevel, 2> levels;
    uint32_t rack;
  };
  for (const Frame& f : {Frame{{BotLevel::Medium, BotLevel::Hard}, 1073}}) {
    const std::vector<Shot> want = play(f.levels, f.rack, {"slices of 2000", 2000, 0, Watch::Never});
    ASSERT_GT(want.size(), 4u);
    for (const Case& c : cases) {
      SCOPED_TRACE(levelName(f.levels[0]) + "-" + levelName(f.levels[1]) + " rack " + std::to_string(f.rack) + ", " +
                   c.name);
      const std::vector<Shot> got = play(f.levels, f.rack, c);
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); ++i) {
        const PlannedShot &a = got[i].plan, &b = want[i].plan;
        const bool same = a.ball == b.ball && a.pocket == b.pocket && a.aimAt == b.aimAt && a.steps == b.steps &&
                          a.side == b.side && a.vertical == b.vertical && a.aimError == b.aimError &&
                          a.placeAt == b.placeAt && got[i].onTheBed == want[i].onTheBed;
        ASSERT_TRUE(same) << "shot " << i + 1 << " differs";
      }
    }
  }
}

// Fouls the judgement sets once the balls are at rest are cleared again by the hand-over in
// the same call; the bot's line must still name them, and name the shot for what it was.
TEST_F(TableTest, TheBotsLineNamesTheShotAndTheFoulJudgedAtRest) {
  struct Case {
    const char* name;
    std::function<void(GameSession&)> setUp;
    std::string opening, foul;
  };
  const Case cases[] = {
      {"a break that drives one ball to one cushion",
       [](GameSession&) {
         // Only the apex ball stays: it goes to the foot cushion and nothing drops.
         size_t apex = 1;
         for (size_t n = 1; n < sceneObjects().balls.size(); ++n)
           if (sceneObjects().balls[n]->position().x < sceneObjects().balls[apex]->position().x) apex = n;
         for (size_t n = 1; n < sceneObjects().balls.size(); ++n) sceneObjects().balls[n]->setActive(n == apex);
       },
       "shot 1: player 1 breaks;", StaticStrings::invalidStrike},
      {"no ball left to aim at after the break",
       [](GameSession& g) {
         frameOf(g).ballsStruck = true;
         for (size_t n = 1; n < sceneObjects().balls.size(); ++n) sceneObjects().balls[n]->setActive(false);
       },
       "shot 1: player 1 plays without a target;", StaticStrings::faultCueBallDidntStrike},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    auto& t = scenes::tableSettings();
    t.bots = true;
    t.botReport = [&](const std::string& l) { lines.push_back(l); };
    t.table.rackSeed = 15;  // with this rack and the bot's error both the apex ball and the cue ball stay up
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
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  frame.ballsStruck = true;
  frame.firstBallTouched = true;
  frame.ballTouchedBand = 2;
  frame.validPot = false;
  cc().setTurnOffline(true);
  EXPECT_EQ(frame.offlinePlayerTurn, 2);
  EXPECT_TRUE(frame.hasCueInHand);
  EXPECT_TRUE(cc().ballHand->activeSelf());
  EXPECT_EQ(frame.faultMessage, "");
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
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  frame.ballsStruck = true;  // past the break
  engine::GameObject* white = sceneObjects().balls[0].get();
  auto* rb = white->getComponent<rigidbody::Rigidbody>();
  rb->setPosition({-4.6f, 1.25f, -0.24f});  // a short way out from the top-left corner pocket
  cc().cue->setPosition({-4.6f, 1.25f, cc().cue->position().z});
  cc().cue->setRotation(Quaternion::eulerZ(135));
  cc().steps = 12;
  cc().shouldShot = true;
  ASSERT_TRUE(runUntil([&] { return frame.offlinePlayerTurn == 2; }, 60 * 30));
  EXPECT_TRUE(white->activeInHierarchy());
  EXPECT_NEAR(white->position().x, 0, 1e-4);
  EXPECT_NEAR(white->position().y, -0.69f, 1e-4);
  EXPECT_TRUE(frame.hasCueInHand);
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
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  frame.ballsStruck = true;  // past the break: the rack is just something to aim at
  cueBallOnTheHeadSpot();
  cc().cue->setRotation(Quaternion::eulerZ(0));
  cc().drawTargetLines();
  ASSERT_TRUE(cc().ballCollideFirst);
  cc().steps = 1;
  cc().shouldShot = true;
  ASSERT_TRUE(runUntil([&] { return frame.offlinePlayerTurn == 2; }, 60 * 30));
  ASSERT_TRUE(frame.hasCueInHand);
  auto* rb = sceneObjects().balls[0]->getComponent<rigidbody::Rigidbody>();
  // Beyond the rack along the old line, so a cast from that shot's start would find a ball.
  rb->setPosition({4.6f, 1.2f, -0.24f});  // as a finger drags it
  rb->setVelocity({});
  frames(30);
  EXPECT_NEAR(sceneObjects().balls[0]->position().x, 4.6f, 1e-4);
  EXPECT_NEAR(sceneObjects().balls[0]->position().y, 1.2f, 1e-4);
}

}  // namespace
}  // namespace rl::testing

namespace rl::testing {
namespace {

// However the cue ball left play and whatever the shot's facts say of it, the next turn starts
// with it back on the cloth, in that player's hand. Each case drops it where the bot once put it
// in hand: the corner of the hand's reach, in the bottom-right pocket's mouth.
TEST_F(TableTest, ACueBallThatLeftPlayIsBackInHandWhenTheNextTurnStarts) {
  struct Case {
    const char* name;
    bool byClock;  // else a shot judged after the scratch's message was cleared
  };
  const Case cases[] = {{"the clock runs out on the player who had it in hand", true},
                        {"a shot judged after the scratch's message was cleared", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameSession& g = offlineFrameWithCueInHand();
    engine::GameObject* white = sceneObjects().balls[0].get();
    white->getComponent<rigidbody::Rigidbody>()->setPosition({5.201f, -3.078f, -0.24f});
    frames(90);  // it drops, and is switched off a second later
    ASSERT_FALSE(white->activeInHierarchy());
    if (c.byClock) {
      ASSERT_TRUE(runUntil([&] { return frameOf(g).offlinePlayerTurn == 2; }, 60 * 70));
    } else {
      frameOf(g).faultMessage.clear();  // what the deferred fault display did before the judgement
      frameOf(g).firstBallTouched = true;
      frameOf(g).ballTouchedBand = 2;
      cc().setTurnOffline(true);
      EXPECT_EQ(cc().lastJudgedFault, StaticStrings::pottedCueBall);
    }
    EXPECT_EQ(frameOf(g).offlinePlayerTurn, 2);
    EXPECT_TRUE(cc().cueBallInPlay());
    EXPECT_TRUE(frameOf(g).hasCueInHand);
    EXPECT_TRUE(cc().ballHand->activeSelf());
    frames(60 * 2);
    EXPECT_TRUE(white->activeInHierarchy()) << "no late switch-off";
    EXPECT_TRUE(cc().cueBallInPlay());
  }
}

// Dragged, or placed by the bot, into a corner of the hand's reach, the cue ball stops short of
// the pocket's mouth and stays in play.
TEST_F(TableTest, ACueBallInHandCannotBePutDownInAPocketsMouth) {
  offlineFrameWithCueInHand();
  engine::GameObject* white = sceneObjects().balls[0].get();
  engine::Camera* cam = engine.mainCamera();
  for (Vector3 corner : {Vector3{9, -9, 0}, Vector3{9, 9, 0}, Vector3{-9, 9, 0}, Vector3{-9, -9, 0}}) {
    SCOPED_TRACE(corner.x);
    cc().onPointerDown({});
    engine::PointerEvent e;
    Vector3 at = cam->worldToScreenPoint(corner);
    e.screenPosition = {at.x, at.y};
    cc().onPointerDrag(e);
    cc().onPointerUp(e, true);
    EXPECT_FALSE(rules::overPocket(white->position())) << white->position().x << ", " << white->position().y;
    frames(30);
    EXPECT_TRUE(cc().cueBallInPlay());
  }
}

}  // namespace
}  // namespace rl::testing

namespace rl::testing {
namespace {

// A shot whose balls never settle (here a ball kept rolling) ends once a turn's time has run
// after the strike, as the clock's time-out ends a turn: the balls stop, the other player has
// the table and the cue ball in hand. With the black already down it is judged: the frame ends.
TEST_F(TableTest, AnOfflineShotThatNeverComesToRestEndsAsATimeOut) {
  for (bool blackDown : {false, true}) {
    SCOPED_TRACE(blackDown ? "the black down" : "nothing decided");
    scenes::startOfflineFrame(engine);
    frames(60);
    GameSession& g = gm();
    FrameState& frame = frameOf(g);
    frame.ballsStruck = true;
    shortClock(6);
    cc().cue->setRotation(Quaternion::eulerZ(90));
    cc().steps = 10;
    cc().shouldShot = true;
    auto* ball5 = sceneObjects().balls[5]->getComponent<rigidbody::Rigidbody>();
    ASSERT_TRUE(runUntil(
        [&] {
          if (cc().dataSent) {
            ball5->setVelocity({0, 0.5f, 0});
            if (blackDown) g.match.iLost = true;  // as the pocket entry of the 8 records it
          }
          return frame.offlinePlayerTurn == 2 || cc().resultShown;
        },
        60 * 20));
    EXPECT_FALSE(cc().ballsInMovement);
    EXPECT_FALSE(cc().dataSent);
    EXPECT_EQ(ball5->velocity(), Vector3{});
    if (blackDown) {
      EXPECT_TRUE(cc().resultShown);
      EXPECT_FALSE(cc().shooterWon);
      continue;
    }
    EXPECT_TRUE(frame.hasCueInHand);
    frames(60 * 10);  // the ring runs for player 2, and the turn ends on it as usual
    EXPECT_EQ(frame.offlinePlayerTurn, 1);
  }
}

}  // namespace
}  // namespace rl::testing
