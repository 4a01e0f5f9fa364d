// The power bar, spin panel, clock, bubble messages and pocketed-ball display, in the table scene.
#include <cmath>
#include <functional>

#include "TableFixture.h"
#include "platform/engine/Animation.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Camera.h"
#include "platform/rigidbody/Rigidbody.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"
#include "table/BallBodies.h"
#include "table/FrameState.h"
#include "table/TableDisplays.h"

namespace rl::testing {
namespace {

// What the bubble showed, each time it opened.
struct BubbleWatch {
  engine::Animation* anim;
  engine::Text* text;
  engine::GameObject* bubble;
  std::vector<std::string> shown;
  bool opening = false;
  explicit BubbleWatch(engine::Engine& e)
      : anim(e.find("MessageBubble")->getComponent<engine::Animation>()),
        text(e.find("BubbleText")->getComponent<engine::Text>()),
        bubble(e.find("MessageBubble")) {}
  void poll() {
    bool now = anim->isPlaying("ShowBubble");
    if (now && !opening) shown.push_back(text->text);
    opening = now;
  }
  bool visible() const { return bubble->localScale.x > 0.01f; }
};

TEST(PowerAndSpin, LimitsOfTheSliderAndTheSpinMarker) {
  struct Case {
    float cueY;
    int steps;
  };
  // Rest at y = 1, end marker at y = -2 (3 units of travel); power goes with the pull squared.
  for (Case c : {Case{1.0f, 0}, Case{1.05f, 0}, Case{0.95f, 0}, Case{0.9f, 1}, Case{0.25f, 3}, Case{-0.5f, 12},
                 Case{-1.25f, 28}, Case{-2.0f, 50}, Case{-2.5f, 50}}) {
    EXPECT_EQ(ShotPowerScript::stepsFor(std::clamp(c.cueY, -2.0f, 1.0f), 1.0f, -2.0f), c.steps) << c.cueY;
  }
  const Vector3 centre{0, -0.2f, 0};
  for (Vector3 p : {Vector3{0.5f, 0, 0}, Vector3{9, -0.2f, 0}, Vector3{-4, 3, 0}, Vector3{0, -10, 0}}) {
    Vector3 q = SpinController::clampToFace(p, centre);
    EXPECT_LE((q - centre).xy().magnitude(), 1.65f + 1e-5f);
    Vector3 spin = SpinController::spinOffset(q - centre);
    EXPECT_FLOAT_EQ(spin.x, 0);
    EXPECT_LE(spin.magnitude(), 1.65f / 20 + 1e-5f);
  }
}

TEST(Clock, TurnTimesOnlineAndOffline) {
  EXPECT_FLOAT_EQ(GameControllerScript::turnSeconds(1, false, 60, 5, 2), 65);
  EXPECT_FLOAT_EQ(GameControllerScript::turnSeconds(2, false, 60, 5, 2), 62);
  EXPECT_FLOAT_EQ(GameControllerScript::turnSeconds(1, true, 60, 5, 2), 60);
  EXPECT_FLOAT_EQ(GameControllerScript::turnSeconds(2, true, 60, 5, 2), 60);
}

TEST_F(TableTest, MessagesAreSixSecondsApartAndHideAfterFive) {
  scenes::startOfflineFrame(engine);
  frames(2);
  auto* clock = sceneRef<GameControllerScript>().get();
  ASSERT_NE(clock, nullptr);
  engine::Text* text = engine.find("BubbleText")->getComponent<engine::Text>();
  engine::GameObject* bubble = engine.find("MessageBubble");
  frames(60 * 7);  // past the break message
  ASSERT_EQ(text->text, "You are breaking, good luck");
  clock->showMessage("first");
  frames(60);
  clock->showMessage("second");
  frames(3);
  EXPECT_EQ(text->text, "first");
  frames(60 * 4 + 30);  // 5.5 s after the first: hidden
  EXPECT_LT(bubble->localScale.x, 0.01f);
  frames(40);  // 6.2 s after the first
  EXPECT_EQ(text->text, "second");
  EXPECT_GT(bubble->localScale.x, 0.9f);
}

TEST_F(TableTest, OfflineTimeOutPassesTheTurnWithBallInHandAndSaysSo) {
  scenes::startOfflineFrame(engine);
  frames(2);
  auto* clock = sceneRef<GameControllerScript>().get();
  auto* ring1 = engine.find("AvatarClock1")->getComponent<engine::Image>();
  const double t0 = engine.time();
  gm().profile.cueTime = 5;  // offline the cue's time rating does not count
  ASSERT_TRUE(runUntil([&] { return ring1->fillAmount < 0.5f; }, 60 * 40));
  EXPECT_NEAR(engine.time() - t0, 30, 0.5);
  BubbleWatch watch(engine);
  ASSERT_TRUE(runUntil(
      [&] {
        watch.poll();
        return frameOf(gm()).offlinePlayerTurn == 2;
      },
      60 * 40));
  EXPECT_NEAR(engine.time() - t0, 60, 0.5);
  EXPECT_TRUE(frameOf(gm()).hasCueInHand);
  EXPECT_TRUE(cc().ballHand->activeSelf());
  EXPECT_EQ(clock->currentImage, 2);
  EXPECT_FLOAT_EQ(ring1->fillAmount, 1);
  // No shot was played: none is judged, and the break is still to come.
  EXPECT_FALSE(frameOf(gm()).ballsStruck);
  for (int i = 0; i < 60 * 13; ++i) {
    watch.poll();
    frames(1);
  }
  EXPECT_EQ(watch.shown, (std::vector<std::string>{"You ran out of time", "Player 2 turn"}));
}

// Bubble messages speak of the shot just played: what an earlier shot left waiting is dropped
// when the next one is struck, nothing opens while the balls run, and nothing stays over the
// result.
TEST_F(TableTest, BubbleMessagesFollowTheShotJustPlayedAndGiveWayToTheResult) {
  scenes::startOfflineFrame(engine);
  frames(60 * 7);  // the break message has come and gone
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  frame.ballsStruck = true;
  BubbleWatch watch(engine);
  auto watchFrames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      watch.poll();
      frames(1);
    }
  };
  auto place = [&](int ball, Vector3 at) {
    sceneObjects().balls[static_cast<size_t>(ball)]->getComponent<rigidbody::Rigidbody>()->setPosition(at);
  };
  auto strike = [&](Vector3 from, float degrees, int steps) {
    place(0, from);
    cc().cue->setPosition({from.x, from.y, cc().cue->position().z});
    cc().cue->setRotation(Quaternion::eulerZ(degrees));
    cc().steps = steps;
    cc().shouldShot = true;
    frames(2);
    ASSERT_TRUE(cc().ballsInMovement);
  };
  // Runs the shot to its hand-over: nothing opens in the bubble on the way, and what was up
  // at the strike is put away.
  auto runShot = [&](const std::function<bool()>& over) {
    std::vector<std::string> openedWhileRunning;
    int framesUp = 0;
    for (int i = 0; i < 60 * 30 && !over(); ++i) {
      size_t before = watch.shown.size();
      watch.poll();
      if (cc().ballsInMovement) {
        if (watch.shown.size() > before) openedWhileRunning.push_back(watch.shown.back());
        if (i > 15 && watch.visible()) ++framesUp;
      }
      frames(1);
    }
    ASSERT_TRUE(over());
    watch.poll();
    EXPECT_TRUE(openedWhileRunning.empty()) << openedWhileRunning.front();
    EXPECT_EQ(framesUp, 0) << watch.text->text;
  };

  // Player 1 plays away from every ball: a foul, with the turn message queued behind it.
  strike({-2.9f, -0.69f, -0.24f}, 180, 10);
  runShot([&] { return frame.offlinePlayerTurn == 2; });
  watchFrames(30);
  EXPECT_EQ(watch.shown, std::vector<std::string>{StaticStrings::faultCueBallDidntStrike});
  ASSERT_TRUE(watch.visible());

  // Player 2 at once sinks the 8 with the group down: the queued "Player 2 turn" never shows.
  frame.playersHaveTypes = true;
  frame.offlinePlayer1OwnSolid = false;
  frame.ownSolids = true;
  frame.solidsPotted = 7;
  const Vector3 pocket = engine.activeScene().find("CallPocket1", true)->position();
  Vector3 u = Vector3{0.02f - pocket.x, -0.65f - pocket.y, 0}.normalized();
  place(8, {pocket.x + u.x * 0.7f, pocket.y + u.y * 0.7f, -0.24f});
  watch.shown.clear();
  strike({pocket.x + u.x * 1.6f, pocket.y + u.y * 1.6f, -0.24f}, std::atan2(-u.y, -u.x) * kRad2Deg, 18);
  runShot([&] { return cc().resultShown; });
  ASSERT_TRUE(cc().resultWinning);
  int framesOverResult = 0;
  for (int i = 0; i < 60 * 2; ++i) {
    watchFrames(1);
    if (i > 15 && watch.visible()) ++framesOverResult;
  }
  EXPECT_EQ(framesOverResult, 0) << watch.text->text;
  EXPECT_TRUE(watch.shown.empty()) << watch.shown.front();
}

TEST_F(TableTest, GroupDisplayPacksEachRowAgainstTheCentre) {
  scenes::startOfflineFrame(engine);
  frames(2);
  auto* display = engine.find("PottedBalls")->getComponent<PottedBallsDisplay>();
  ASSERT_NE(display, nullptr);
  display->hidePottedBall(2);   // ball 3
  display->hidePottedBall(11);  // ball 12
  display->hidePottedBall(7);   // the 8 never touches it
  frameOf(gm()).offlinePlayerTurn = 1;
  frameOf(gm()).offlinePlayer1OwnSolid = true;
  display->showPottedBalls(true);
  auto x = [&](int k) { return display->balls[static_cast<size_t>(k)]->localPosition.x; };
  auto shown = [&](int k) { return display->balls[static_cast<size_t>(k)]->activeSelf(); };
  EXPECT_FALSE(shown(2));
  EXPECT_FALSE(shown(11));
  // Left row 1, 2, 4, 5, 6, 7 and right row 15, 14, 13, 11, 10, 9, 0.5 apart, ending next to the centre.
  const int left[] = {0, 1, 3, 4, 5, 6};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(x(left[i]), -4.8f + 0.5f * static_cast<float>(i), 1e-4) << left[i];
  const int right[] = {14, 13, 12, 10, 9, 8};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(x(right[i]), 2.3f + 0.5f * static_cast<float>(i), 1e-4) << right[i];
  // Potting ball 1 (outermost solid) or 9 (outermost stripe) shifts nothing.
  std::vector<float> before;
  for (int k : {1, 3, 4, 5, 6, 14, 13, 12, 10, 9}) before.push_back(x(k));
  display->hidePottedBall(0);
  display->hidePottedBall(8);
  frames(30);
  std::vector<float> after;
  for (int k : {1, 3, 4, 5, 6, 14, 13, 12, 10, 9}) after.push_back(x(k));
  EXPECT_EQ(before, after);
  // Potting ball 5 closes the gap from the outside in.
  display->hidePottedBall(4);
  frames(30);
  EXPECT_NEAR(x(3), -3.8f + 0.5f, 1e-4);
  EXPECT_NEAR(x(1), -4.3f + 0.5f, 1e-4);
  EXPECT_NEAR(x(5), -2.8f, 1e-4);
}

}  // namespace
}  // namespace rl::testing

namespace rl::testing {
namespace {

// Presses at a world point of an object's layer, through the camera that draws it.
Vector2 screenOf(engine::Engine& e, engine::GameObject* g, Vector3 world) {
  engine::Camera* cam = e.cameraForLayer(g->layer);
  Vector3 s = cam->worldToScreenPoint(world);
  return {s.x, s.y};
}

TEST_F(TableTest, ATouchDragOnThePowerBarStrikesAndADragAroundTheBallAims) {
  scenes::startOfflineFrame(engine);
  frames(60);
  engine::GameObject* bar = engine.find("ShotPowerBar");
  ASSERT_NE(bar, nullptr);
  // Aim: a horizontal drag below the cue ball turns the cue.
  float before = cc().cue->rotationZ();
  engine::GameObject* white = sceneObjects().balls[0].get();
  Vector2 below = screenOf(engine, white, white->position() + Vector3{0, -1.5f, 0});
  engine.input().push(engine::InputEvent::down(7, below));
  frames(2);
  for (int i = 1; i <= 5; ++i) {
    engine.input().push(engine::InputEvent::move(7, below + Vector2{6.0f * i, 0}));
    frames(1);
  }
  engine.input().push(engine::InputEvent::up(7, below + Vector2{30, 0}));
  frames(2);
  EXPECT_NE(cc().cue->rotationZ(), before);
  // Power: pull the bar's cue down most of the way and let go.
  Vector2 top = screenOf(engine, bar, bar->position() + Vector3{0, 0.1f, 0});
  engine.input().push(engine::InputEvent::down(0, top));
  frames(1);
  engine.input().push(engine::InputEvent::move(0, top - Vector2{0, 200}));
  frames(2);
  engine.input().push(engine::InputEvent::up(0, top - Vector2{0, 200}));
  frames(2);
  EXPECT_GT(cc().steps, 12);  // past half the travel
  EXPECT_TRUE(cc().ballsInMovement);
  EXPECT_GT(white->getComponent<rigidbody::Rigidbody>()->velocity().magnitude(), 1.0f);
}

}  // namespace
}  // namespace rl::testing

namespace rl::testing {
namespace {

TEST_F(TableTest, BallInHandStaysBehindTheHeadStringAndClearOfBalls) {
  scenes::startOfflineFrame(engine);
  frames(60);
  engine::GameObject* white = sceneObjects().balls[0].get();
  ASSERT_TRUE(frameOf(gm()).hasCueInHand);
  auto drag = [&](Vector3 to) {
    engine.input().push(engine::InputEvent::down(0, screenOf(engine, white, white->position())));
    frames(1);
    engine.input().push(engine::InputEvent::move(0, screenOf(engine, white, to)));
    frames(1);
    engine.input().push(engine::InputEvent::up(0, screenOf(engine, white, to)));
    frames(1);
  };
  drag({1.0f, 0.5f, -0.24f});  // past the head string before the break
  EXPECT_NEAR(white->position().x, -2.735605f, 1e-3);
  EXPECT_NEAR(white->position().y, 0.5f, 1e-3);
  drag({-4.0f, 9.0f, -0.24f});  // off the table across
  EXPECT_NEAR(white->position().y, 1.804678f, 1e-3);
  frameOf(gm()).ballsStruck = true;
  Vector3 ball3 = sceneObjects().balls[3]->position();
  Vector3 before = white->position();
  drag(ball3 + Vector3{0.2f, 0, 0});  // onto a ball: it stays
  EXPECT_EQ(white->position(), before);
  EXPECT_FALSE(cc().movingWhiteBall);
}

TEST_F(TableTest, TheSpinPanelOpensSetsASpinWithinTheFaceAndCloses) {
  scenes::startOfflineFrame(engine);
  frames(60);
  engine::GameObject* small = engine.find("CueSpinSmall");
  engine.input().push(engine::InputEvent::down(0, screenOf(engine, small, small->position())));
  engine.input().push(engine::InputEvent::up(0, screenOf(engine, small, small->position())));
  frames(20);
  ASSERT_TRUE(cc().spinShowed);
  engine::GameObject* face = engine.find("cueSpinBallBig");
  ASSERT_NE(face, nullptr);
  Vector3 c = face->position();
  engine.input().push(engine::InputEvent::down(0, screenOf(engine, face, c)));
  frames(1);
  engine.input().push(engine::InputEvent::move(0, screenOf(engine, face, c + Vector3{0, 5, 0})));  // far above the face
  frames(2);
  Vector3 spin = cc().trickShotAdd;
  EXPECT_FLOAT_EQ(spin.x, 0);
  EXPECT_NEAR(spin.z, -1.65f / 20, 1e-3);  // top of the face: the strike point rises
  engine.input().push(engine::InputEvent::up(0, screenOf(engine, face, c + Vector3{0, 5, 0})));
  frames(20);
  EXPECT_FALSE(cc().spinShowed);
  EXPECT_NEAR(cc().trickShotAdd.z, spin.z, 1e-6);  // kept until the next turn
}

// The marker at the face's right edge puts the same side spin on the ball whichever way the
// cue points, and a full-power strike with it stays inside the spin cap.
TEST_F(TableTest, SideSpinTurnsWithTheAim) {
  std::vector<float> spins;
  for (float aimDeg : {0.0f, 90.0f, 180.0f, 270.0f, 33.0f}) {
    scenes::startOfflineFrame(engine);
    frames(60);
    cueBallOnTheHeadSpot();  // room on every side
    cc().cue->setRotation(Quaternion::eulerZ(aimDeg));
    cc().trickShotAdd = SpinController::spinOffset({1.65f, 0, 0});
    cc().steps = 50;
    cc().shouldShot = true;
    frames(1);
    auto* rb = sceneObjects().balls[0]->getComponent<rigidbody::Rigidbody>();
    Vector3 v = rb->velocity(), w = rb->angularVelocity();
    ASSERT_GT(v.magnitude(), 20.0f) << aimDeg;
    EXPECT_LE(w.magnitude(), kBallSpinCap) << aimDeg;
    EXPECT_NEAR(std::abs(w.x) + std::abs(w.y), 0, 60.0f) << aimDeg;  // rolling picks up, no more
    spins.push_back(w.z);
  }
  EXPECT_GT(std::abs(spins[0]), 140.0f);
  for (float s : spins) EXPECT_NEAR(s, spins[0], 0.5f);
}

}  // namespace
}  // namespace rl::testing

namespace rl::testing {
namespace {

TEST_F(TableTest, TheClockWarnsOnceInTheLastQuarterAndOnlyForTheShooterOnline) {
  struct Case {
    bool online;
    int ring;
    bool warns;
  };
  for (Case c : {Case{false, 1, true}, Case{false, 2, true}, Case{true, 1, true}, Case{true, 2, false}}) {
    SCOPED_TRACE(std::to_string(c.online) + " ring " + std::to_string(c.ring));
    if (c.online)
      openOnline(true);
    else {
      scenes::startOfflineFrame(engine);
      frames(2);
    }
    auto* clock = sceneRef<GameControllerScript>().get();
    auto* warning = clock->gameObject().getComponent<engine::AudioSource>();
    clock->resetTimers(c.ring, false);
    auto* ring = engine.find(c.ring == 1 ? "AvatarClock1" : "AvatarClock2")->getComponent<engine::Image>();
    ASSERT_TRUE(runUntil([&] { return ring->fillAmount < 0.3f; }, 60 * 60));
    EXPECT_FALSE(warning->isPlaying());
    ASSERT_TRUE(runUntil([&] { return ring->fillAmount < 0.2f; }, 60 * 10));
    EXPECT_EQ(warning->isPlaying(), c.warns);
    EXPECT_EQ(clock->timeSoundsStarted, c.warns);
    engine.loadScene("Menu");
    frames(1);
  }
}

}  // namespace
}  // namespace rl::testing

namespace rl::testing {
namespace {

// The spin panel belongs to the shooter before the strike: the watcher's tap and a tap while
// the balls run leave it shut; open, a tap on the face sets the spin there and closes it, a tap
// beside it closes it; and no touch on it ever turns the cue.
TEST_F(TableTest, TheSpinPanelOpensOnlyForTheShooterBeforeTheStrikeAndNeverAims) {
  enum class Step { TapSmall, TapFace, TapBeside, DragFace, TakeTurn };
  struct Case {
    const char* name;
    bool online, owner, strikeFirst;
    std::vector<Step> steps;
    bool faceShown;
    Vector3 spinAt;  // the face's point (from its centre) the spin is set for; none: no spin
    bool aimTurns;   // the touches were an ordinary aim
  };
  const Vector3 none{};
  const Vector3 tapAt{0.8f, -0.5f, 0}, dragEnd{-0.6f, 0.9f, 0};
  using S = Step;
  const Case cases[] = {
      {"watcher taps the small ball", true, false, false, {S::TapSmall}, false, none, false},
      {"watcher taps the small ball, then the face's place",
       true,
       false,
       false,
       {S::TapSmall, S::TapFace},
       false,
       none,
       false},
      {"shooter taps while the balls run", false, true, true, {S::TapSmall, S::TapFace}, false, none, false},
      {"shooter opens the panel", false, true, false, {S::TapSmall}, true, none, false},
      {"shooter taps the face", false, true, false, {S::TapSmall, S::TapFace}, false, tapAt, false},
      {"shooter taps beside the face", false, true, false, {S::TapSmall, S::TapBeside}, false, none, false},
      {"online shooter taps the face", true, true, false, {S::TapSmall, S::TapFace}, false, tapAt, false},
      {"watcher's tap, then on the own turn a drag over the open face",
       true,
       false,
       false,
       {S::TapSmall, S::TakeTurn, S::TapSmall, S::DragFace},
       false,
       dragEnd,
       false},
      {"watcher's tap, then on the own turn a drag where the face would be",
       true,
       false,
       false,
       {S::TapSmall, S::TakeTurn, S::DragFace},
       false,
       none,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.online)
      openOnline(c.owner);
    else
      scenes::startOfflineFrame(engine);
    frames(60);  // the turn's controls are up
    if (c.strikeFirst) {
      cc().steps = 30;
      cc().shouldShot = true;
      frames(2);
      ASSERT_TRUE(cc().ballsInMovement);
    }
    engine::GameObject* small = engine.find("CueSpinSmall");
    engine::GameObject* face = cc().cueSpinObject.get();
    ASSERT_NE(small, nullptr);
    ASSERT_NE(face, nullptr);
    const Vector3 centre = face->position();
    auto at = [&](Vector3 p) { return screenOf(engine, face, p); };
    auto tap = [&](Vector2 s) {  // pressed and lifted within one frame
      engine.input().push(engine::InputEvent::down(0, s));
      engine.input().push(engine::InputEvent::up(0, s));
      frames(20);
    };
    float aim = cc().cue->rotationZ();
    for (Step st : c.steps) {
      switch (st) {
        case S::TapSmall:
          tap(screenOf(engine, small, small->position()));
          break;
        case S::TapFace:
          tap(at(centre + tapAt));
          break;
        case S::TapBeside:
          tap(at(centre + Vector3{3.2f, 0, 0}));
          break;
        case S::DragFace: {
          engine.input().push(engine::InputEvent::down(0, at(centre)));
          frames(1);
          for (int i = 1; i <= 10; ++i) {
            engine.input().push(engine::InputEvent::move(0, at(centre + dragEnd * (static_cast<float>(i) / 10))));
            frames(1);
          }
          engine.input().push(engine::InputEvent::up(0, at(centre + dragEnd)));
          frames(20);
          break;
        }
        case S::TakeTurn:
          room.deliver(9, sceneObjects().balls[0]->position());
          frames(60);
          ASSERT_TRUE(cc().isServer);
          aim = cc().cue->rotationZ();  // the shooter's aim as the turn begins
          break;
      }
    }
    EXPECT_EQ(face->activeSelf(), c.faceShown);
    EXPECT_EQ(cc().spinShowed, c.faceShown);
    const Vector3 spin = c.spinAt == none ? none : SpinController::spinOffset(c.spinAt);
    EXPECT_NEAR(cc().trickShotAdd.y, spin.y, 1e-3);
    EXPECT_NEAR(cc().trickShotAdd.z, spin.z, 1e-3);
    if (c.aimTurns)
      EXPECT_GT(std::abs(cc().cue->rotationZ() - aim), 1.0f);
    else
      EXPECT_NEAR(cc().cue->rotationZ(), aim, 1e-3);
    engine.loadScene("Menu");
    frames(1);
  }
}

}  // namespace
}  // namespace rl::testing
