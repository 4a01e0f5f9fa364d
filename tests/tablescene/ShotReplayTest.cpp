// Watching the last shot again, on the real table: the replay ends bit for bit where the shot
// rested, draws with its own pictures while the live table waits untouched, and online stays
// off the match.
#include <cmath>
#include <random>

#include "TableFixture.h"
#include "platform/engine/Camera.h"
#include "platform/rigidbody/PhysicsWorld.h"
#include "platform/rigidbody/Rigidbody.h"
#include "rules/RackLayout.h"
#include "state/SceneObjects.h"
#include "table/FrameState.h"
#include "table/ShotReplay.h"

namespace rl::testing {
namespace {

class ShotReplayTest : public TableTest {
 protected:
  ShotReplay& replay() { return *engine.find("ShotReplay")->getComponent<ShotReplay>(); }
  physics::World& live() { return rigidbody::PhysicsWorld::of(engine)->world(); }

  bool readyToShoot() {
    return cc().isServer && !cc().ballsInMovement && !cc().shouldShot && !cc().dataSent && !frameOf(gm()).stopTimer;
  }
  // What the bot does: aim the cue, set power and spin, let go.
  void shoot(float degrees, int steps, Vector3 spin = {}) {
    Vector3 b = cc().gameObject().position();
    cc().cue->setPosition({b.x, b.y, cc().cue->position().z});
    cc().cue->setRotation(Quaternion::eulerZ(degrees));
    cc().drawTargetLines();
    cc().trickShotAdd = spin;
    cc().steps = steps;
    cc().shouldShot = true;
    cc().HideAllControllers();
  }
  // Until the shot has been recorded to its rest and the table waits for the next one, or the
  // frame is over.
  bool playUntilWatchable(int maxFrames = 60 * 60) {
    return runUntil(
        [&] { return cc().resultShown || (!replay().recording() && replay().canWatch() && readyToShoot()); },
        maxFrames);
  }
  std::vector<physics::BodyState> replayedToTheEnd() {
    physics::Playback p(replay().lastShot());
    p.runToEnd();
    return physics::bodyStates(p.world());
  }
  void tap(const std::string& name) {
    engine::GameObject* b = engine.find(name);
    ASSERT_NE(b, nullptr) << name;
    engine::Camera* cam = engine.cameraForLayer(b->layer);
    Vector3 s = cam->worldToScreenPoint(b->position());
    engine.input().push(engine::InputEvent::down(0, {s.x, s.y}));
    engine.input().push(engine::InputEvent::up(0, {s.x, s.y}));
    frames(1);
  }
  float breakAngle() {
    Vector3 d = Vector3{2.7f, -0.69f, 0} - cc().gameObject().position();
    return std::atan2(d.y, d.x) * kRad2Deg;
  }
};

TEST_F(ShotReplayTest, TheBreakReplaysBitForBitWithItsStrike) {
  scenes::tableSettings().table.rackSeed = 10;
  scenes::startOfflineFrame(engine);
  frames(2);
  shoot(breakAngle() + 1.7f, 50, {0, 0, -0.03f});  // a little off the apex: a ball drops
  ASSERT_TRUE(playUntilWatchable());
  auto shot = replay().lastShot();
  ASSERT_TRUE(shot->replayable());
  EXPECT_GT(shot->steps(), 320u);
  // The strike is in the recording as the table made it: the full break impulse, above the centre.
  const physics::Mutation* strike = nullptr;
  for (const auto& m : shot->journal->entries)
    if (m.op == physics::Mutation::Op::ImpulseAtPoint && !strike) strike = &m;
  ASSERT_NE(strike, nullptr);
  EXPECT_NEAR(strike->a.length(), 1.55 * rack::kBreakStrength, 1e-3);
  EXPECT_NEAR(strike->b.z - shot->start.position(strike->id).z, -0.03, 1e-6);
  int dropped = 0;
  for (const auto& b : shot->end) dropped += b.position.z > 0;
  EXPECT_GT(dropped, 0) << "a break that pots nothing leaves the pocket's changes out";
  EXPECT_EQ(replayedToTheEnd(), shot->end);
}

// Fifty shots of play at random aims, powers and spins, fouls and re-racks included: every
// one replays to the exact rest state.
TEST_F(ShotReplayTest, FiftyRandomShotsEachReplayBitForBit) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0, 1);
  int shots = 0, withPots = 0;
  while (shots < 50) {
    scenes::startOfflineFrame(engine);
    frames(2);
    shoot(breakAngle(), 50);
    ASSERT_TRUE(playUntilWatchable());
    while (shots < 50 && !cc().resultShown) {
      // At a random ball in play, a little off its centre.
      std::vector<Vector3> targets;
      for (size_t n = 1; n < sceneObjects().balls.size(); ++n)
        if (auto* b = sceneObjects().balls[n].get(); b && b->activeInHierarchy() && b->position().z < 0)
          targets.push_back(b->position());
      if (targets.empty()) break;
      Vector3 d = targets[static_cast<size_t>(unit(rng) * static_cast<float>(targets.size())) % targets.size()] -
                  cc().gameObject().position();
      float angle = std::atan2(d.y, d.x) * kRad2Deg + (unit(rng) - 0.5f) * 10;
      Vector3 spin{0, (unit(rng) - 0.5f) * 0.16f, (unit(rng) - 0.5f) * 0.16f};
      const int pottedBefore = frameOf(gm()).solidsPotted + frameOf(gm()).stripesPotted;
      shoot(angle, 1 + static_cast<int>(unit(rng) * 49), spin);
      ASSERT_TRUE(playUntilWatchable()) << "shot " << shots;
      ASSERT_FALSE(replay().recording());
      withPots += frameOf(gm()).solidsPotted + frameOf(gm()).stripesPotted > pottedBefore;
      SCOPED_TRACE(shots);
      ASSERT_EQ(replayedToTheEnd(), replay().lastShot()->end);
      ++shots;
    }
  }
  EXPECT_GT(withPots, 3);
}

TEST_F(ShotReplayTest, AReplayDrawsItsOwnTableAndGivesTheLiveOneBackAsItWas) {
  scenes::startOfflineFrame(engine);
  frames(2);
  const float aimed = breakAngle();
  shoot(aimed, 50);
  ASSERT_TRUE(playUntilWatchable());
  // The balls the break potted wait under the table and then roll down the rail: the table is
  // still only once they lie at its end. A ball put in the rail lies still a moment before it
  // rolls, so stillness must last.
  int stillFor = 0;
  ASSERT_TRUE(runUntil(
      [&] {
        for (const physics::BodyState& b : physics::bodyStates(live()))
          if (b.position.z > 10 || !(b.velocity == physics::Vec3{})) return (stillFor = 0) > 0;
        return ++stillFor >= 60;
      },
      60 * 20));
  frames(30);
  const auto before = physics::bodyStates(live());
  const Quaternion aim = cc().cue->rotation();
  engine::Camera* cam = engine.mainCamera();
  const uint32_t mask = cam->cullingMask;
  auto* ring1 = engine.find("AvatarClock1")->getComponent<engine::Image>();
  auto* ring2 = engine.find("AvatarClock2")->getComponent<engine::Image>();
  const float fill1 = ring1->fillAmount, fill2 = ring2->fillAmount;
  ASSERT_TRUE(engine.find("ReplayControls"));

  tap("SlowButton");
  ASSERT_TRUE(replay().watching());
  EXPECT_EQ(replay().speed(), 0.5f);
  EXPECT_FALSE(cam->drawsLayer(8));
  EXPECT_FALSE(cam->drawsLayer(9));
  EXPECT_TRUE(cam->drawsLayer(10));
  EXPECT_TRUE(engine.find("ReplayBanner"));
  // Before the strike: the cue as it was aimed for the break.
  EXPECT_TRUE(engine.find("ReplayCue"));
  EXPECT_NEAR(std::remainder(engine.find("ReplayCue")->rotation().eulerZ() - aimed, 360.0f), 0, 0.5f);
  // Half speed: two seconds of game time play one second of the shot.
  ASSERT_TRUE(runUntil([&] { return replay().playback()->stepsPlayed() > 0; }, 120));
  frames(120);
  EXPECT_NEAR(static_cast<double>(replay().playback()->stepsPlayed()), 320, 10);
  EXPECT_EQ(ring1->fillAmount, fill1);
  EXPECT_EQ(ring2->fillAmount, fill2);
  tap("SlowButton");  // back to normal speed
  EXPECT_EQ(replay().speed(), 1.0f);
  // While it runs, the table waits: nothing moves, the clock holds.
  EXPECT_TRUE(frameOf(gm()).stopTimer);
  EXPECT_FALSE(cc().acceptsTouches);
  ASSERT_TRUE(runUntil([&] { return !replay().watching(); }, 60 * 60));
  EXPECT_EQ(physics::bodyStates(live()), before);
  EXPECT_EQ(cc().cue->rotation(), aim);
  EXPECT_EQ(cam->cullingMask, mask);
  EXPECT_FALSE(frameOf(gm()).stopTimer);
  EXPECT_TRUE(cc().acceptsTouches);
  // Running again from the frame the replay ended in.
  EXPECT_NEAR(ring1->fillAmount, fill1, 1.5 / (60 * 60));
  EXPECT_NEAR(ring2->fillAmount, fill2, 1.5 / (60 * 60));
  EXPECT_FALSE(engine.find("ReplayBanner"));
  EXPECT_FALSE(engine.find("ReplayBall0"));

  // Stopped half way, it gives the table back just the same.
  tap("ReplayButton");
  ASSERT_TRUE(replay().watching());
  frames(90);
  tap("ReplayButton");
  EXPECT_FALSE(replay().watching());
  EXPECT_EQ(physics::bodyStates(live()), before);
  EXPECT_FALSE(frameOf(gm()).stopTimer);
}

class OnlineReplayTest : public ShotReplayTest {
 protected:
  void SetUp() override {
    ShotReplayTest::SetUp();
    backend.setFrameDeltaNs(3'125'000);  // one physics step per frame
  }
};

// The watcher sees the other device's shot through the stream and may watch it again while the
// other player is to act; the replay raises nothing, and their next strike ends it.
TEST_F(OnlineReplayTest, TheWatcherReplaysTheStreamedShotAndANewStrikeEndsIt) {
  openOnline(false);
  ASSERT_FALSE(cc().isServer);
  room.deliver(0, std::vector<Vector3>{{1.2f, 0, 0}, {-2.9f, -0.69f, -0.24f}});
  EXPECT_TRUE(replay().recording());
  Snapshot s(48);
  for (int k = 0; k < 40; ++k) {
    for (int i = 0; i < 16; ++i)
      s[static_cast<size_t>(3 * i)] = sceneObjects().balls[static_cast<size_t>(i)]->position();
    s[0] = {-2.9f + 0.1f * static_cast<float>(k), -0.69f, -0.24f};
    s[1] = {5, 0, 0};
    room.deliver(5, s);
    frames(16);
  }
  s[1] = {};
  room.deliver(6, s);
  // The rest report, then the other device's judgement and hand-over.
  ASSERT_TRUE(runUntil([&] { return !room.raised.empty() && room.raised.back().code == 10; }, 60 * 320));
  EXPECT_FALSE(replay().canWatch()) << "the shot is not over before its hand-over";
  room.deliver(12, Vector3{});  // the other player goes on
  frames(2);
  ASSERT_FALSE(replay().recording());
  ASSERT_TRUE(replay().canWatch());
  EXPECT_EQ(replayedToTheEnd(), replay().lastShot()->end);

  const size_t raised = room.raised.size();
  replay().watch(1.0f);
  ASSERT_TRUE(replay().watching());
  frames(200);
  EXPECT_EQ(room.raised.size(), raised);
  room.deliver(0, std::vector<Vector3>{{1.0f, 0, 0}, {-2.0f, -0.69f, -0.24f}});
  frames(1);
  EXPECT_FALSE(replay().watching());
  EXPECT_TRUE(engine.mainCamera()->drawsLayer(8));
}

TEST_F(OnlineReplayTest, OnlyThePlayerNotToActMayWatch) {
  openOnline(true);
  frames(2);
  shoot(breakAngle(), 30);
  ASSERT_TRUE(runUntil([&] { return replay().lastShot() != nullptr; }, 60 * 320));
  room.deliver(10, std::monostate{});  // the watcher's rest report: the shot is judged
  ASSERT_TRUE(runUntil([&] { return !cc().ballsInMovement; }, 60 * 10));
  frames(10);
  cc().setMyTurn(false);
  frames(2);
  EXPECT_FALSE(replay().canWatch());
  cc().setOpponentTurn();
  frames(2);
  EXPECT_TRUE(replay().canWatch());
}

}  // namespace
}  // namespace rl::testing
