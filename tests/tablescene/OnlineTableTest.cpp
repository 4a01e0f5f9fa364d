// The table's side of an online frame, with the other device played through the in-process
// room: the watcher's buffered replay, the rest report, the shooter's stream and hand-over,
// the events that mirror the other device, and what a lying one cannot make the table do.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "TableFixture.h"
#include "accounts/AccountsEnvironment.h"
#include "platform/rigidbody/Rigidbody.h"
#include "rules/RackLayout.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"
#include "table/BallBodies.h"
#include "table/FrameState.h"
#include "table/ShotReplay.h"
#include "table/TableDisplays.h"

namespace rl::testing {
namespace {

Snapshot snapshotWithBall5At(float x) {
  Snapshot s(48);
  for (int i = 0; i < 16; ++i) s[static_cast<size_t>(3 * i)] = {-4.0f + 0.45f * static_cast<float>(i), 1.5f, -0.24f};
  s[15] = {x, 0, -0.24f};
  return s;
}

class OnlineTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    backend.setFrameDeltaNs(3'125'000);  // one physics step per frame
  }
  void TearDown() override {
    accounts::environment() = {};  // a test's log sink goes with it
    TableTest::TearDown();
  }
  float ball5x() { return sceneObjects().balls[5]->position().x; }
};

TEST_F(OnlineTest, WatcherReplaysFromTheTwentiethSnapshotOneEverySixteenSteps) {
  openOnline(false);
  ASSERT_FALSE(cc().isServer);
  room.deliver(0, std::vector<Vector3>{{1.2f, 0, 0}, {-2.9f, -0.69f, -0.24f}});
  room.deliver(5, int32_t{3});  // the wrong kind: dropped
  for (int k = 1; k <= 19; ++k) room.deliver(5, snapshotWithBall5At(0.1f * static_cast<float>(k)));
  EXPECT_FALSE(cc().startMovement);
  EXPECT_EQ(cc().multiplayerDataArray.size(), 19u);
  EXPECT_TRUE(frameOf(gm()).stopTimer);
  room.deliver(5, snapshotWithBall5At(2.0f));
  EXPECT_TRUE(cc().startMovement);
  frames(1);  // strike sound only
  frames(1);  // the counter moves to 1
  EXPECT_NE(ball5x(), 0.1f);
  frames(1);  // the first snapshot goes on
  EXPECT_NEAR(ball5x(), 0.1f, 1e-5);
  frames(15);
  EXPECT_NEAR(ball5x(), 0.1f, 1e-5);
  frames(1);  // sixteen steps later, the second
  EXPECT_NEAR(ball5x(), 0.2f, 1e-5);

  // The replay drains; once the balls rest for more than ten frames, one rest report.
  room.deliver(6, snapshotWithBall5At(2.0f));
  ASSERT_TRUE(runUntil([&] { return !room.raised.empty() && room.raised.back().code == 10; }, 16 * 30 + 2000));
  frames(200);
  int reports = 0;
  for (auto& r : room.raised) reports += r.code == 10;
  EXPECT_EQ(reports, 1);
}

// A modified shooter that sends every snapshot fifty times, and then more snapshots than any shot
// streams: each is held once, the queue stops at its capacity, and the drop is logged once.
TEST_F(OnlineTest, RepeatedSnapshotsAreHeldOnceAndTheReplayQueueStopsAtItsCapacity) {
  std::vector<std::string> logged;
  session().log = [&](std::string_view line) { logged.emplace_back(line); };
  openOnline(false);
  room.deliver(0, std::vector<Vector3>{{1.2f, 0, 0}, {-2.9f, -0.69f, -0.24f}});
  for (int k = 1; k <= 5; ++k)
    for (int copy = 0; copy < 50; ++copy) room.deliver(5, snapshotWithBall5At(0.1f * static_cast<float>(k)));
  EXPECT_EQ(cc().multiplayerDataArray.size(), 5u);
  EXPECT_TRUE(cc().startMovement) << "every arrival counts towards the replay's start";
  const size_t capacity = SnapshotQueue::kCapacity;
  for (size_t k = 0; k < capacity + 100; ++k)
    room.deliver(5, snapshotWithBall5At(-3.0f + 0.001f * static_cast<float>(k)));
  EXPECT_EQ(cc().multiplayerDataArray.size(), capacity);
  EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                          [](const std::string& l) { return l.find("shot stream refused") != std::string::npos; }),
            1);
}

// A modified shooter's numbers that are not finite, or place things off the table: the snapshot,
// final snapshot, strike, aim, cue and cue-ball events carrying them are refused and logged, and
// the watcher's balls and cue stay finite and where they were.
TEST_F(OnlineTest, NonFiniteOrOffTableValuesInTheOtherDevicesEventsAreRefused) {
  std::vector<std::string> logged;
  session().log = [&](std::string_view line) { logged.emplace_back(line); };
  openOnline(false);
  ShotReplay& replay = *engine.find("ShotReplay")->getComponent<ShotReplay>();
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  auto positions = [&] {
    std::vector<Vector3> p;
    for (auto& b : sceneObjects().balls) p.push_back(b->position());
    return p;
  };
  const std::vector<Vector3> before = positions();
  const Quaternion aim = cc().cue->rotation();
  const Vector3 cuePlace = cc().cue->position();
  const std::vector<Vector3> strike{{1.2f, 0, 0}, {-2.9f, -0.69f, -0.24f}};
  struct Case {
    const char* what;
    Vector3 bad;
    bool badSpeed;  // also as a velocity or an impulse
  } cases[] = {
      {"NaN", {nan, 0, -0.24f}, true},
      {"infinity", {0, inf, -0.24f}, true},
      {"minus infinity", {0, 0, -inf}, true},
      {"far off the table", {1e30f, 0, -0.24f}, true},
      {"beyond where a potted ball can land", {0, 100, -0.24f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    room.deliver(0, std::vector<Vector3>{strike[0], c.bad});
    if (c.badSpeed) room.deliver(0, std::vector<Vector3>{c.bad, strike[1]});
    EXPECT_FALSE(replay.recording()) << "no shot begins";
    room.deliver(0, strike);
    // As a ball's position, and where it is a bad speed as its velocity, in every snapshot.
    Snapshot atPosition = snapshotWithBall5At(1.0f), atVelocity = snapshotWithBall5At(1.0f);
    atPosition[15] = c.bad;
    atVelocity[16] = c.bad;
    for (int k = 0; k < 25; ++k) room.deliver(5, k % 2 || !c.badSpeed ? atPosition : atVelocity);
    EXPECT_TRUE(cc().multiplayerDataArray.empty());
    EXPECT_FALSE(cc().startMovement);
    room.deliver(6, atPosition);
    if (c.badSpeed) room.deliver(6, atVelocity);
    room.deliver(7, Quaternion{c.bad.x, c.bad.y, c.bad.z, 1});
    room.deliver(8, c.bad);
    room.deliver(15, c.bad);
    frames(40);
    const std::vector<Vector3> after = positions();
    for (size_t n = 0; n < after.size(); ++n) {
      EXPECT_TRUE(std::isfinite(after[n].x) && std::isfinite(after[n].y) && std::isfinite(after[n].z)) << "ball " << n;
      EXPECT_EQ(after[n], before[n]) << "ball " << n;
    }
    EXPECT_EQ(cc().cue->rotation(), aim);
    EXPECT_EQ(cc().cue->position(), cuePlace);
    // The hand-over still comes through; only the cue's place in it is refused.
    room.deliver(12, c.bad);
    EXPECT_EQ(cc().cue->position(), cuePlace);
    EXPECT_FALSE(cc().isServer);
  }
  // One line each, and a flood of refusals does not flood the log.
  ASSERT_EQ(logged.size(), 21u);
  EXPECT_EQ(logged.front(), "Opponent's event 0 refused: a position is not finite");
  EXPECT_EQ(logged[1], "Opponent's event 0 refused: the strike's impulse is not finite");
  EXPECT_EQ(logged[2], "Opponent's event 5 refused: a snapshot value is not finite");
  EXPECT_EQ(logged.back(), "Opponent's events: further refusals are not logged");
}

TEST_F(OnlineTest, SnapshotsShorterOrLongerThanTheRackApplyAsFarAsTheyReach) {
  openOnline(false);
  Vector3 ball3 = sceneObjects().balls[3]->position();
  Snapshot shortOne = {{0.5f, 0.5f, -0.24f}, {}, {}};  // the cue ball only
  Snapshot longOne = snapshotWithBall5At(1.5f);
  longOne.resize(60, {9, 9, 9});
  CueController::applySnapshot(shortOne);
  EXPECT_NEAR(sceneObjects().balls[0]->position().x, 0.5f, 1e-5);
  EXPECT_EQ(sceneObjects().balls[3]->position(), ball3);
  CueController::applySnapshot(longOne);
  EXPECT_NEAR(ball5x(), 1.5f, 1e-5);
}

// Between two snapshots the watcher simulates on its own, and a ball near a pocket can drop
// there and not on the shooter's table, or the other way round. The shooter's stream decides.
TEST_F(OnlineTest, TheShootersStreamDecidesWhichBallsDropOnTheWatcher) {
  openOnline(false);
  const Vector3 pocket1 = cc().callPocketsButtons[0]->position(), pocket2 = cc().callPocketsButtons[1]->position();
  const Vector3 rail{5.61f, 1.317f, 5.45f};
  auto body = [&](int n) { return sceneObjects().balls[static_cast<size_t>(n)]->getComponent<LockZPosition>(); };
  // Ball 3 drops on both tables; ball 5 only on the watcher's, the shooter's stops on the jaw.
  Snapshot first = snapshotWithBall5At(0), later = snapshotWithBall5At(0);
  first[9] = {pocket2.x, pocket2.y, -0.24f};
  first[15] = {pocket1.x, pocket1.y, -0.24f};
  later[9] = rail;
  later[15] = {-4.6f, 1.3f, -0.24f};
  room.deliver(0, std::vector<Vector3>{{1.2f, 0, 0}, {-2.9f, -0.69f, -0.24f}});
  room.deliver(5, first);
  for (int k = 2; k <= 20; ++k) room.deliver(5, later);
  ASSERT_TRUE(runUntil([&] { return body(5)->potted; }, 10)) << "the watcher's own simulation drops ball 5";
  EXPECT_TRUE(body(5)->dropUnconfirmed());
  EXPECT_EQ(frameOf(gm()).solidsPotted, 0) << "nothing is counted before the shooter says so";
  frames(16);
  // The next snapshot: ball 5 is back on the cloth where the shooter has it, ball 3 is counted once.
  EXPECT_FALSE(body(5)->potted);
  EXPECT_TRUE(body(5)->ballActive);
  EXPECT_EQ(sceneObjects().balls[5]->position(), later[15]);
  EXPECT_TRUE(body(3)->potted);
  EXPECT_FALSE(body(3)->dropUnconfirmed());
  EXPECT_EQ(frameOf(gm()).solidsPotted, 1);
  frames(320 * 2);  // past the hide that the false drop had scheduled
  for (auto* r : sceneObjects().balls[5]->getComponents<engine::Renderer>()) {
    EXPECT_TRUE(r->enabled());
  }

  // The final snapshot, with rest snapshots still queued: it goes on at once and alone, and the
  // ball it has in the rail (12, in play on the watcher) drops here too.
  Snapshot last = later;
  last[36] = rail;
  last[15] = {-4.7f, 1.25f, -0.24f};
  for (int k = 0; k < 3; ++k) room.deliver(5, later);
  room.deliver(6, last);
  EXPECT_TRUE(cc().multiplayerDataArray.empty());
  EXPECT_FALSE(cc().startMovement);
  EXPECT_TRUE(body(12)->potted);
  EXPECT_EQ(frameOf(gm()).stripesPotted, 1);
  frames(32);
  for (int n = 0; n <= 15; ++n) {
    if (!body(n)->ballActive) continue;
    EXPECT_EQ(sceneObjects().balls[static_cast<size_t>(n)]->position(), last[static_cast<size_t>(3 * n)])
        << "ball " << n;
  }
  EXPECT_TRUE(body(5)->ballActive);
  EXPECT_EQ(frameOf(gm()).solidsPotted, 1);
}

// A rematch's table that opens before its rack came shows nothing of the last frame's, and puts
// the new rack out as it comes, before the break.
TEST_F(OnlineTest, ARackThatComesAfterTheTableOpenedIsPutOutBeforeTheBreak) {
  openOnline(false);
  GameSession& g = gm();
  g.match.rackNumber = g.match.rackPlaced = 1;  // the last frame's rack, put out then
  engine.loadScene("GameScene");
  frames(2);
  for (int n = 1; n <= 15; ++n) EXPECT_FALSE(sceneObjects().balls[static_cast<size_t>(n)]->activeSelf()) << n;
  for (auto& p : g.match.initPositions) p.x -= 4;
  ++g.match.rackNumber;
  frames(2);
  for (int n = 1; n <= 15; ++n) {
    EXPECT_TRUE(sceneObjects().balls[static_cast<size_t>(n)]->activeSelf()) << n;
    EXPECT_EQ(sceneObjects().balls[static_cast<size_t>(n)]->position(),
              g.match.initPositions[static_cast<size_t>(n - 1)])
        << n;
  }
}

// On the shooter's own table its balls are its own word: the other device cannot move them, the
// daemon's referee, which saw the shot otherwise, can.
TEST_F(OnlineTest, OnlyTheDaemonPutsTheShootersBallsRight) {
  openOnline(true);
  ASSERT_TRUE(cc().isServer);
  const Vector3 before = sceneObjects().balls[5]->position();
  room.deliver(6, snapshotWithBall5At(2.5f));
  frames(2);
  EXPECT_EQ(sceneObjects().balls[5]->position(), before) << "from the other device";
  room.deliver(6, snapshotWithBall5At(2.5f), kDaemonSender);
  frames(2);
  EXPECT_NEAR(ball5x(), 2.5f, 1e-5) << "from the daemon";
}

TEST_F(OnlineTest, ShooterStreamsJudgesOnTheRestReportAndHandsOver) {
  openOnline(true);
  ASSERT_TRUE(cc().isServer);
  room.raised.clear();
  frames(60);  // the turn's controls are up
  // A firm shot along the table from the head spot, away from the rack: nothing potted.
  cc().cue->setRotation(Quaternion::eulerZ(90));
  cc().steps = 20;
  cc().shouldShot = true;
  frames(1);
  ASSERT_FALSE(room.raised.empty());
  EXPECT_EQ(room.raised.front().code, 0);
  const auto& f = std::get<std::vector<Vector3>>(room.raised.front().content);
  // The frame's first shot is its break, wherever it is aimed: struck harder than the pull alone.
  EXPECT_NEAR(f[0].magnitude(), 20 * 0.031f * rack::kBreakStrength, 1e-4);
  cc().canRun = true;
  frames(16 * 4);
  int snapshots = 0;
  for (auto& r : room.raised) snapshots += r.code == 5;
  EXPECT_GE(snapshots, 4);
  EXPECT_EQ(std::get<std::vector<Vector3>>(room.raised.back().content).size(), 48u);
  // Streaming goes on, balls at rest or not, until the watcher reports rest.
  frames(320 * 6);
  room.raised.clear();
  room.deliver(10, std::monostate{});
  ASSERT_TRUE(runUntil([&] { return !room.raised.empty() && room.raised.back().code == 9; }, 2000));
  std::vector<uint8_t> order;
  for (uint8_t c : room.codes())
    if (c != 5 && c != 7 && c != 8) order.push_back(c);
  // Break played, final snapshot, then the foul text and the turn.
  EXPECT_EQ(order, (std::vector<uint8_t>{18, 6, 13, 9}));
  EXPECT_FALSE(cc().isServer);
}

TEST_F(OnlineTest, MirroredAimPauseAndBadContentsOnTheWatcher) {
  openOnline(false);
  room.deliver(7, Quaternion::eulerZ(33));
  EXPECT_NEAR(cc().cue->rotationZ(), 33, 1e-3);
  room.deliver(7, int32_t{12});  // wrong kind
  EXPECT_NEAR(cc().cue->rotationZ(), 33, 1e-3);
  room.deliver(22, int32_t{17});  // no such pocket
  for (auto& m : cc().calledPockets) EXPECT_FALSE(m->activeSelf());
  room.deliver(22, int32_t{2});
  EXPECT_TRUE(cc().calledPockets[2]->activeSelf());
  room.deliver(151, int32_t{1});
  EXPECT_FALSE(gm().match.opponentActive);
  EXPECT_TRUE(frameOf(gm()).stopTimer);
  frames(320 * 20 + 160);
  std::string bubble = engine.find("BubbleText")->getComponent<engine::Text>()->text;
  // At once, ahead of the messages waiting their turn, and a second a step.
  EXPECT_EQ(bubble, StaticStrings::waitingForOpponent + " 25") << "20.5 s on";
  room.deliver(152, int32_t{1});
  EXPECT_TRUE(gm().match.opponentActive);
  EXPECT_FALSE(frameOf(gm()).stopTimer);

  // Going to the background tells the other device at once.
  room.raised.clear();
  int flushes = room.flushes;
  engine.input().push(engine::InputEvent::of(engine::InputEvent::Type::AppPause));
  frames(1);
  ASSERT_FALSE(room.raised.empty());
  EXPECT_EQ(room.raised.back().code, 151);
  EXPECT_GT(room.flushes, flushes);
}

}  // namespace
}  // namespace rl::testing

namespace rl::testing {
namespace {

TEST_F(OnlineTest, OnATableThatCallsEveryPocketTheTurnWaitsForTheCall) {
  openOnline(true, 4);
  ASSERT_TRUE(frameOf(gm()).callPocketAll);
  room.raised.clear();
  cc().setMyTurn(false);
  frames(2);
  EXPECT_FALSE(frameOf(gm()).calledPocket);
  EXPECT_FALSE(cc().canShowControllers);
  engine::GameObject* button = cc().callPocketsButtons[4].get();
  ASSERT_TRUE(button->activeSelf());
  frames(320);  // still waiting a second later
  EXPECT_FALSE(frameOf(gm()).calledPocket);
  button->getComponent<CallPocketButtonController>()->onPointerUp({}, true);
  EXPECT_EQ(frameOf(gm()).calledPocketID, 5);
  EXPECT_TRUE(cc().calledPockets[4]->activeSelf());
  for (auto& b : cc().callPocketsButtons) EXPECT_FALSE(b->activeSelf());
  ASSERT_FALSE(room.raised.empty());
  EXPECT_EQ(room.raised.back().code, 22);
  EXPECT_EQ(std::get<int32_t>(room.raised.back().content), 4);
  frames(320);  // the turn goes on: the cue and guide come back
  EXPECT_TRUE(cc().canShowControllers);
  EXPECT_TRUE(cc().targetLine->activeSelf());
}

}  // namespace
}  // namespace rl::testing

namespace rl::testing {
namespace {

TEST_F(OnlineTest, AFoulMessageGivesTheWatcherBallInHandAndTheTurn) {
  openOnline(false);
  engine::GameObject* white = sceneObjects().balls[0].get();
  frameOf(gm()).ballsStruck = true;
  room.deliver(13, std::string("You poted cue ball"));
  EXPECT_TRUE(frameOf(gm()).hasCueInHand);
  EXPECT_TRUE(cc().ballHand->activeSelf());
  EXPECT_NEAR(white->position().x, 0, 1e-4);  // back on the centre spot
  EXPECT_NEAR(white->position().y, -0.69f, 1e-4);
  room.deliver(9, Vector3{-1, -0.69f, -0.24f});
  EXPECT_NEAR(cc().cue->position().x, -1, 1e-4);
  frames(320 * 8);
  EXPECT_TRUE(cc().isServer);
  // The shooter's wording, with the opponent's name for "You"; the turn message 6 s after it.
  EXPECT_EQ(engine.find("BubbleText")->getComponent<engine::Text>()->text, "Rival poted cue ball");
  frames(320 * 6);
  EXPECT_EQ(engine.find("BubbleText")->getComponent<engine::Text>()->text, "It's your turn");
}

}  // namespace
}  // namespace rl::testing

namespace rl::testing {
namespace {

TEST_F(OnlineTest, TheShootersResultShowsOnTheWatcherAndLeadsToTheResultScene) {
  struct Case {
    uint8_t code;
    bool iWon;
    const char* caption;
  };
  for (Case c : {Case{20, true, "YOU WIN!"}, Case{19, false, "YOU LOSE"}}) {
    SCOPED_TRACE(c.code);
    openOnline(false);
    room.deliver(c.code, int32_t{1});  // the wrong kind: nothing
    EXPECT_FALSE(cc().youWonMessage->activeSelf());
    room.deliver(c.code, std::monostate{});
    EXPECT_EQ(gm().match.iWon, c.iWon);
    ASSERT_TRUE(cc().youWonMessage->activeSelf());
    EXPECT_EQ(cc().youWonMessage->findChild("Text")->getComponent<engine::Text>()->text, c.caption);
    ASSERT_TRUE(runUntil([&] { return engine.activeScene().name() == "WinnerScene"; }, 320 * 5));
  }
}

}  // namespace
}  // namespace rl::testing

namespace rl::testing {
namespace {

// A cue ball out of play takes no strike: no shot goes to the watcher, the ball comes back in
// the shooter's hand, and the next strike goes through. Nor does the stream give a switched-off
// body the motion it was left with, which the watcher would replay for ever.
TEST_F(OnlineTest, ACueBallOutOfPlayTakesNoStrikeAndComesBackInHand) {
  struct Case {
    const char* name;
    std::function<void(engine::GameObject&)> takeOut;
  };
  const Case cases[] = {
      {"its body switched off",
       [](engine::GameObject& w) { w.getComponent<rigidbody::Rigidbody>()->setEnabled(false); }},
      {"dropping into a pocket", [](engine::GameObject& w) { w.getComponent<LockZPosition>()->DisableWhiteBall(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openOnline(true);
    frames(60);
    GameSession& g = gm();
    FrameState& frame = frameOf(g);
    frame.ballsStruck = true;
    engine::GameObject* white = sceneObjects().balls[0].get();
    auto* rb = white->getComponent<rigidbody::Rigidbody>();
    rb->setVelocity({3, 1, 0});
    c.takeOut(*white);
    if (rb->motionState() == physics::MotionState::Disabled) {
      const Snapshot s = engine.find("SpawnBalls")->getComponent<SpawnBallsScript>()->snapshot();
      EXPECT_EQ(s[1], Vector3{});
    }
    room.raised.clear();
    cc().cue->setRotation(Quaternion::eulerZ(90));
    cc().steps = 20;
    cc().shouldShot = true;
    frames(2);
    for (uint8_t code : room.codes()) EXPECT_NE(code, 0);
    EXPECT_FALSE(cc().shouldShot);
    EXPECT_TRUE(cc().cueBallInPlay());
    EXPECT_TRUE(frame.hasCueInHand);
    EXPECT_FALSE(frame.stopTimer) << "the turn's clock goes on";
    frames(320 * 2);
    EXPECT_TRUE(white->activeInHierarchy()) << "no late switch-off";
    cc().steps = 20;
    cc().shouldShot = true;
    frames(2);
    ASSERT_FALSE(room.raised.empty());
    EXPECT_EQ(room.raised.front().code, 0);
    EXPECT_GT(rb->velocity().magnitude(), 1);
  }
}

}  // namespace
}  // namespace rl::testing

namespace rl::testing {
namespace {

// A watcher whose replay ran dry can report rest while the shooter's cue ball is still rolling
// into a pocket. Judged then, the shot passed as clean; the shooter kept a turn with its cue
// ball in the pocket. The judgement waits for the shooter's own rest and sees the scratch.
TEST_F(OnlineTest, AScratchAfterTheWatchersEarlyRestReportIsStillJudgedAFoul) {
  openOnline(true);
  frames(60);
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  frame.ballsStruck = true;
  engine::GameObject* white = sceneObjects().balls[0].get();
  white->getComponent<rigidbody::Rigidbody>()->setPosition({-4.6f, 1.25f, -0.24f});  // short of the top-left pocket
  cc().cue->setPosition({-4.6f, 1.25f, cc().cue->position().z});
  cc().cue->setRotation(Quaternion::eulerZ(135));
  cc().steps = 12;
  cc().shouldShot = true;
  frames(2);
  ASSERT_TRUE(cc().ballsInMovement);
  // Facts of a clean pot earlier in the shot, which alone would keep the turn.
  frame.firstBallTouched = true;
  frame.validPot = true;
  frame.ballTouchedBand = 1;
  room.raised.clear();
  room.deliver(10, std::monostate{});
  ASSERT_TRUE(
      runUntil([&] { return !room.raised.empty() && (room.raised.back().code == 9 || room.raised.back().code == 12); },
               320 * 20));
  std::vector<uint8_t> order;
  std::string fault;
  for (auto& r : room.raised) {
    if (r.code == 5 || r.code == 7 || r.code == 8) continue;
    order.push_back(r.code);
    if (r.code == 13) fault = std::get<std::string>(r.content);
  }
  EXPECT_EQ(order, (std::vector<uint8_t>{18, 6, 13, 9}));
  EXPECT_EQ(fault, StaticStrings::pottedCueBall);
  EXPECT_FALSE(cc().isServer);
  EXPECT_TRUE(cc().cueBallInPlay());
  EXPECT_NEAR(white->position().x, 0, 1e-4);  // on the centre spot for the other player
}

// Whatever the shooter's events say of it, the watcher's turn starts with its cue ball on the
// cloth and in hand when its replay left it in a pocket.
TEST_F(OnlineTest, AWatchersTurnStartsWithItsCueBallBackWhenTheReplayLeftItInAPocket) {
  openOnline(false);
  frameOf(gm()).ballsStruck = true;
  engine::GameObject* white = sceneObjects().balls[0].get();
  Snapshot s = snapshotWithBall5At(1.0f);
  room.deliver(0, std::vector<Vector3>{{1.2f, 0, 0}, {-2.9f, -0.69f, -0.24f}});
  for (int k = 0; k < 20; ++k) room.deliver(5, s);
  Snapshot last = s;
  last[0] = {5.61f, 1.317f, 5.45f};  // in the rail
  room.deliver(6, last);
  frames(320 * 2);
  ASSERT_FALSE(white->activeInHierarchy());
  room.deliver(9, Vector3{-1, -0.69f, -0.24f});  // the turn, with no fault to put the ball back
  EXPECT_TRUE(cc().isServer);
  EXPECT_TRUE(cc().cueBallInPlay());
  EXPECT_TRUE(frameOf(gm()).hasCueInHand);
  frames(320);
  EXPECT_FALSE(frameOf(gm()).stopTimer) << "the turn runs on the clock";
}

}  // namespace
}  // namespace rl::testing

namespace rl::testing {
namespace {

// A shot runs no longer than a turn's clock on either side. The shooter, with no rest report
// from the watcher, judges a shot that came to rest on its table, and ends one that never does
// as a time-out: final snapshot and the turn, nothing judged.
TEST_F(OnlineTest, TheShootersShotEndsWithinATurnsTimeWithoutTheWatchersRestReport) {
  struct Case {
    const char* name;
    bool keepRolling;
    std::vector<uint8_t> order;
  };
  const Case cases[] = {{"at rest on the shooter's table", false, {18, 6, 13, 9}},
                        {"a ball that never comes to rest", true, {6, 9}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openOnline(true);
    frames(60);
    shortClock(6);
    room.raised.clear();
    cc().cue->setRotation(Quaternion::eulerZ(90));
    cc().steps = 20;
    cc().shouldShot = true;
    auto* ball5 = sceneObjects().balls[5]->getComponent<rigidbody::Rigidbody>();
    ASSERT_TRUE(runUntil(
        [&] {
          if (c.keepRolling && cc().dataSent) ball5->setVelocity({0, 0.5f, 0});
          return !room.raised.empty() && room.raised.back().code == 9;
        },
        320 * 20));
    std::vector<uint8_t> order;
    for (uint8_t code : room.codes())
      if (code != 0 && code != 5 && code != 7 && code != 8) order.push_back(code);
    EXPECT_EQ(order, c.order);
    EXPECT_FALSE(cc().isServer);
    EXPECT_FALSE(cc().dataSent);
  }
}

// The watcher replays a stream that never comes to rest (a cue ball that keeps the strike's
// speed in every snapshot): once a turn's time has gone it reports rest all the same, once.
TEST_F(OnlineTest, TheWatcherReportsRestOnceATurnsTimeHasGoneOnAStreamThatNeverRests) {
  openOnline(false);
  shortClock(6);
  Snapshot s = snapshotWithBall5At(1.0f);
  s[1] = {4, 0, 0};  // the cue ball's velocity
  room.deliver(0, std::vector<Vector3>{{1.2f, 0, 0}, {-2.9f, -0.69f, -0.24f}});
  int reports = 0;
  for (int f = 0; f < 320 * 12; ++f) {
    if (f % 16 == 0) room.deliver(5, s);
    frames(1);
  }
  for (auto& r : room.raised) reports += r.code == 10;
  EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace rl::testing

namespace rl::testing {
namespace {

// A player back in its seat: the daemon's referee tells its table the frame as it stands.
class FrameStateTest : public OnlineTest {
 protected:
  struct Ball {
    Vector3 at;
    bool potted = false;
  };
  // Balls in two rows clear of each other and the pockets, the cue ball on the head spot.
  static std::vector<Ball> spread() {
    std::vector<Ball> b(16);
    b[0].at = {-2.9f, -0.69f, -0.24f};
    for (int n = 1; n < 16; ++n)
      b[static_cast<size_t>(n)].at = {-3.5f + 0.55f * static_cast<float>(n % 8), n < 8 ? 1.0f : -2.2f, -0.24f};
    return b;
  }
  static std::string text(const std::vector<Ball>& balls, int turn, nlohmann::json groups, bool inHand) {
    nlohmann::json b = nlohmann::json::array();
    for (const Ball& x : balls) b.push_back({{"x", x.at.x}, {"y", x.at.y}, {"z", x.at.z}, {"potted", x.potted}});
    return nlohmann::json{
        {"refereed", true},        {"balls", std::move(b)}, {"turn", turn},    {"groups", std::move(groups)},
        {"cueBallInHand", inHand}, {"breakPlayed", true},   {"escrow", "open"}}
        .dump();
  }
  LockZPosition& body(size_t n) { return *sceneObjects().balls[n]->getComponent<LockZPosition>(); }
  GameControllerScript& clock() { return *sceneRef<GameControllerScript>().get(); }
  PottedBallsDisplay& display() { return *engine.find("PottedBalls")->getComponent<PottedBallsDisplay>(); }
  // The icons shown in the row of balls first to last.
  int iconsShown(int first, int last) {
    int shown = 0;
    for (int n = first; n <= last; ++n)
      if (engine::GameObject* icon = display().balls[static_cast<size_t>(n - 1)].get(); icon && icon->activeSelf())
        ++shown;
    return shown;
  }
  int iconObjects() {
    int count = 0;
    for (engine::GameObject* c : display().parent->children()) count += c->activeSelf();
    return count;
  }
  std::vector<std::string> logged;
  void SetUp() override {
    OnlineTest::SetUp();
    session().log = [this](std::string_view line) { logged.emplace_back(line); };
  }
};

TEST_F(FrameStateTest, TheDaemonsFrameStatePutsTheTableInItForEitherSide) {
  struct Case {
    const char* name;
    bool owner;   // the table's side before: the shooter's, or watching a shot of the other's
    bool struck;  // the shooter's own shot still running
    int turn;
    nlohmann::json groups;
    bool inHand;
    std::vector<int> potted;
    std::optional<bool> ownSolids;
  };
  const Case cases[] = {
      // clang-format off
      {"this player's turn with ball in hand, groups undecided", false, false, 1, nullptr, true, {2, 10},
       std::nullopt},
      {"the opponent's turn, this player on solids", true, false, 2, {{"solids", 1}, {"stripes", 2}}, true,
       {1, 3, 9, 11, 12}, true},
      {"the opponent's turn, this player on stripes", true, false, 2, {{"solids", 2}, {"stripes", nullptr}}, false,
       {4, 13}, false},
      {"this player's turn again after its own shot", true, true, 1, nullptr, false, {6}, std::nullopt},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openOnline(c.owner);
    frames(60);
    if (!c.owner) {
      // The other's shot streaming in when the link went: it is dropped, not played over the state.
      room.deliver(0, std::vector<Vector3>{{1.2f, 0, 0}, {-2.9f, -0.69f, -0.24f}});
      for (int k = 1; k <= 25; ++k) room.deliver(5, snapshotWithBall5At(0.1f * static_cast<float>(k)));
      ASSERT_TRUE(cc().startMovement);
    }
    if (c.struck) {
      cc().cue->setRotation(Quaternion::eulerZ(90));
      cc().steps = 20;
      cc().shouldShot = true;
      frames(30);
      ASSERT_TRUE(cc().ballsInMovement);
    }
    room.raised.clear();
    std::vector<Ball> balls = spread();
    for (int n : c.potted) balls[static_cast<size_t>(n)] = {{6.4f, 1.2f, 5.6f}, true};  // in the referee's rail
    room.deliver(code(MatchEvent::FrameState), text(balls, c.turn, c.groups, c.inHand), kDaemonSender);
    EXPECT_TRUE(cc().multiplayerDataArray.empty());
    EXPECT_FALSE(cc().startMovement);
    EXPECT_FALSE(engine.find("ShotReplay")->getComponent<ShotReplay>()->recording());
    // The other device's rest report of that shot, late.
    if (c.struck) room.deliver(code(MatchEvent::RestReported), std::monostate{});

    const bool mine = c.turn == room.actor;
    EXPECT_EQ(cc().isServer, mine);
    EXPECT_EQ(clock().currentImage, mine ? 1 : 2) << "the clock of the side to play";
    EXPECT_EQ((mine ? clock().imageClock1 : clock().imageClock2)->fillAmount, 1) << "restarted full";
    const FrameState& frame = frameOf(gm());
    EXPECT_EQ(frame.hasCueInHand, mine && c.inHand);
    EXPECT_EQ(cc().ballHand->activeSelf(), mine && c.inHand);
    EXPECT_TRUE(frame.ballsStruck);
    EXPECT_EQ(frame.playersHaveTypes, c.ownSolids.has_value());
    EXPECT_EQ(frame.ownSolids, c.ownSolids.value_or(frame.ownSolids));
    int solids = 0, stripes = 0;
    for (int n : c.potted) (n < 8 ? solids : stripes) += 1;
    EXPECT_EQ(frame.solidsPotted, solids);
    EXPECT_EQ(frame.stripesPotted, stripes);
    if (c.ownSolids) {
      EXPECT_EQ(iconsShown(1, 7), 7 - solids);
      EXPECT_EQ(iconsShown(9, 15), 7 - stripes);
    } else {
      EXPECT_FALSE(display().pottedBallsVisible);
    }

    // Some seconds on, every ball still where the state has it, the potted ones in this table's rail
    // (let in one after another, 2 s apart).
    frames(320 * 12);
    for (size_t n = 0; n < 16; ++n) {
      SCOPED_TRACE("ball " + std::to_string(n));
      EXPECT_EQ(body(n).potted, balls[n].potted && n != 0);
      EXPECT_EQ(body(n).ballActive, !balls[n].potted);
      const Vector3 p = sceneObjects().balls[n]->position();
      if (balls[n].potted) {
        EXPECT_GT(p.x, 5.4f) << "in the rail";
      } else {
        EXPECT_EQ(p, balls[n].at);
      }
    }
    EXPECT_EQ(frame.solidsPotted, solids) << "counted once";
    EXPECT_EQ(frame.stripesPotted, stripes);
    EXPECT_FALSE(frame.stopTimer) << "the turn runs on the clock";
    // The referee judged any shot this side had running: nothing of it is judged here again.
    for (uint8_t sent : room.codes())
      EXPECT_TRUE(sent == code(MatchEvent::ShotSnapshot) || sent == code(MatchEvent::Aim) ||
                  sent == code(MatchEvent::CuePlace))
          << int(sent);

    // The same state again changes nothing: no second row of icons, nothing counted twice.
    const int icons = iconObjects();
    room.deliver(code(MatchEvent::FrameState), text(balls, c.turn, c.groups, c.inHand), kDaemonSender);
    frames(2);
    EXPECT_EQ(iconObjects(), icons);
    EXPECT_EQ(frame.solidsPotted, solids);
  }
}

TEST_F(FrameStateTest, AFrameStateFromTheOtherDeviceMalformedOrWithoutTheRefereeChangesNothing) {
  openOnline(true);
  frames(60);
  auto positions = [&] {
    std::vector<Vector3> p;
    for (auto& b : sceneObjects().balls) p.push_back(b->position());
    return p;
  };
  const std::vector<Vector3> before = positions();
  std::vector<Ball> balls = spread();
  balls[5] = {{6.4f, 1.2f, 5.6f}, true};
  std::vector<Ball> offBed = balls;
  offBed[7].at = {6.4f, 1.2f, -0.24f};  // in the rail, yet in play
  std::vector<Ball> missing = balls;
  missing.pop_back();
  struct Case {
    const char* name;
    MatchValue content;
    int sender;
    const char* logged;
  };
  const Case cases[] = {
      {"from the other device", text(balls, 2, nullptr, false), 2,
       "Opponent's event 200 refused: only the daemon tells the frame's state"},
      {"not JSON", std::string("{\"refereed\": tru"), kDaemonSender,
       "Opponent's event 200 refused: the frame state is not a JSON object"},
      {"not a text", std::int32_t{1}, kDaemonSender, "Opponent's event 200 refused: expected a text, got an integer"},
      {"15 balls", text(missing, 2, nullptr, false), kDaemonSender,
       "Opponent's event 200 refused: the frame state's balls are not 16"},
      {"a ball in play off the bed", text(offBed, 2, nullptr, false), kDaemonSender,
       "Opponent's event 200 refused: ball 7: a position is off the bed"},
      {"groups that name no player", text(balls, 2, {{"solids", nullptr}, {"stripes", nullptr}}, false), kDaemonSender,
       "Opponent's event 200 refused: the groups name no player"},
      {"no referee", std::string(R"({"refereed": false, "turn": null, "escrow": "open"})"), kDaemonSender,
       "Frame state from the daemon without a referee: the table stays as it is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logged.clear();
    room.deliver(code(MatchEvent::FrameState), c.content, c.sender);
    frames(2);
    EXPECT_EQ(positions(), before);
    EXPECT_TRUE(cc().isServer);
    EXPECT_FALSE(body(5).potted);
    EXPECT_EQ(frameOf(gm()).solidsPotted, 0);
    EXPECT_FALSE(frameOf(gm()).ballsStruck);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], c.logged);
  }
}

// The table plays on from the state: this player's strike goes out, as a shot after the break.
TEST_F(FrameStateTest, AfterAStateWhereItIsThisPlayersTurnItsStrikeGoesOut) {
  openOnline(false);
  frames(60);
  ASSERT_FALSE(cc().isServer);
  room.deliver(code(MatchEvent::FrameState), text(spread(), 1, {{"solids", 2}, {"stripes", 1}}, false), kDaemonSender);
  ASSERT_TRUE(cc().isServer);
  frames(320);  // the turn's controls are up
  room.raised.clear();
  cc().cue->setRotation(Quaternion::eulerZ(90));
  cc().steps = 20;
  cc().shouldShot = true;
  frames(1);
  ASSERT_FALSE(room.raised.empty());
  EXPECT_EQ(room.raised.front().code, code(MatchEvent::Strike));
  const auto& strike = std::get<std::vector<Vector3>>(room.raised.front().content);
  EXPECT_NEAR(strike[0].magnitude(), 20 * 0.031f, 1e-4) << "no break's strength";
  EXPECT_TRUE(cc().ballsInMovement);
}

}  // namespace
}  // namespace rl::testing
