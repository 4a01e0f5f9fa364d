// Playing the computer on the real table: chosen from the menu, its turn on the clock with its
// thinking spread over frames and the aim held and drawn back where it can be seen, touches
// kept off its turn, and the banner speaking for the person.
#include <cmath>

#include "TableFixture.h"
#include "platform/engine/Camera.h"
#include "platform/engine/ui/Button.h"
#include "table/FrameState.h"
#include "table/TableBot.h"

namespace rl::testing {
namespace {

class ComputerTableTest : public TableTest {
 protected:
  TableBot& bot() { return *engine.find("Bot")->getComponent<TableBot>(); }
  void press(const std::string& name) {
    engine::GameObject* b = engine.find(name);
    ASSERT_NE(b, nullptr) << name;
    b->getComponent<engine::Button>()->click();
    frames(1);
  }
  std::string text(const std::string& name) { return engine.find(name)->getComponentInChildren<engine::Text>()->text; }
};

TEST_F(ComputerTableTest, TheMenuOpensATableAgainstTheChosenLevel) {
  for (const char* level : {"Easy", "Medium", "Hard"}) {
    SCOPED_TRACE(level);
    engine.loadScene("Menu");
    frames(1);
    EXPECT_EQ(engine.find("EasyButton"), nullptr) << "the levels show once asked for";
    press("Play the ComputerButton");
    press(std::string(level) + "Button");
    frames(2);
    ASSERT_EQ(engine.activeScene().name(), "GameScene");
    EXPECT_TRUE(gm().match.offlineMode);
    EXPECT_EQ(cc().computerPlayer, 2);
    EXPECT_EQ(text("Name2"), "Computer");
    EXPECT_EQ(text("PrizeText"), level);
    EXPECT_EQ(engine.find("PrizeCoin"), nullptr);
    EXPECT_EQ(bot().levels[1], *parseBotLevel(level));
    EXPECT_FALSE(bot().plays[0]);
    EXPECT_TRUE(bot().plays[1]);
  }
}

// The person breaks and misses; then the computer's turn: the clock runs, the thinking takes
// several frames each within the budget, the aim holds against a drag on the screen and the
// cue is drawn back before it goes through. Once the turn is back, touches work again.
TEST_F(ComputerTableTest, TheComputersTurnRunsOnTheClockAndKeepsTouchesOff) {
  scenes::startComputerFrame(engine, BotLevel::Hard);
  frames(2);
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  frame.ballsStruck = true;                       // past the break: an ordinary miss hands the table over
  cc().cue->setRotation(Quaternion::eulerZ(90));  // into the side cushion, touching nothing
  cc().steps = 10;
  cc().shouldShot = true;
  ASSERT_TRUE(
      runUntil([&] { return frame.offlinePlayerTurn == 2 && !frame.stopTimer && !cc().ballsInMovement; }, 60 * 30));
  EXPECT_TRUE(engine.find("ComputerTurnShield"));
  EXPECT_FALSE(cc().acceptsTouches);
  auto* ring = engine.find("AvatarClock2")->getComponent<engine::Image>();
  const float fill = ring->fillAmount;

  int thinkingFrames = 0;
  long worstWork = 0;
  ASSERT_TRUE(runUntil(
      [&] {
        thinkingFrames += bot().lastFrameWork() > 0;
        worstWork = std::max(worstWork, bot().lastFrameWork());
        return !bot().thinking() && thinkingFrames > 0;
      },
      60 * 10));
  EXPECT_GT(thinkingFrames, 1);
  EXPECT_LE(worstWork, bot().workPerFrame + 400);
  const Quaternion aim = cc().cue->rotation();
  const Vector3 stickRest = cc().cue->findChild("CueStick")->localPosition;

  // A drag across the table while the computer holds its aim.
  engine::Camera* cam = engine.mainCamera();
  Vector3 a = cam->worldToScreenPoint({0, -1.5f, 0}), b = cam->worldToScreenPoint({1.5f, 0.5f, 0});
  engine.input().push(engine::InputEvent::down(0, {a.x, a.y}));
  frames(1);
  for (int k = 1; k <= 4; ++k) {
    engine.input().push(engine::InputEvent::move(0, {a.x + (b.x - a.x) * k / 4, a.y + (b.y - a.y) * k / 4}));
    frames(1);
    EXPECT_EQ(cc().cue->rotation(), aim) << "drag step " << k;
  }
  engine.input().push(engine::InputEvent::up(0, {b.x, b.y}));
  frames(1);

  bool drawnBack = false;
  ASSERT_TRUE(runUntil(
      [&] {
        drawnBack |= cc().cue->findChild("CueStick")->localPosition.x < stickRest.x - 0.05f;
        return cc().ballsInMovement;
      },
      60 * 5));
  EXPECT_TRUE(drawnBack);
  EXPECT_LT(ring->fillAmount, fill) << "the computer's turn runs on its clock";

  ASSERT_TRUE(
      runUntil([&] { return frame.offlinePlayerTurn == 1 && !cc().ballsInMovement && !frame.stopTimer; }, 60 * 120));
  frames(2);
  EXPECT_TRUE(cc().acceptsTouches);
  EXPECT_FALSE(engine.find("ComputerTurnShield"));
}

// The rules judge the deciding shot for whoever played it; against the computer the banner
// speaks for the person.
TEST_F(ComputerTableTest, TheBannerSpeaksForThePerson) {
  struct Case {
    int shooter;
    bool shooterWins;
    const char* banner;
  };
  for (Case c :
       {Case{1, true, "YOU WIN!"}, Case{1, false, "YOU LOSE"}, Case{2, true, "YOU LOSE"}, Case{2, false, "YOU WIN!"}}) {
    SCOPED_TRACE(std::to_string(c.shooter) + (c.shooterWins ? " wins" : " loses"));
    scenes::startComputerFrame(engine, BotLevel::Easy);
    bot().setEnabled(false);
    frames(2);
    GameSession& g = gm();
    frameOf(g).offlinePlayerTurn = c.shooter;
    (c.shooterWins ? g.match.iWon : g.match.iLost) = true;
    cc().checkShot();
    EXPECT_EQ(text("YouWonMessage"), c.banner);
    EXPECT_EQ(cc().shooterWon, c.shooterWins);
  }
}

}  // namespace
}  // namespace rl::testing
