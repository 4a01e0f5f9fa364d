// A recorded shot played again on a copy of the world, with the changes the table makes while
// balls run (pocket drops, sleeps, placements, layer moves): it must end bit for bit where the
// live world ended.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>

#include "TableWorld.h"
#include "platform/physics/Replay.h"

namespace rl::physics {
namespace {

using testing::TableWorld;

constexpr double kPiD = 3.14159265358979323846;
constexpr int kCueLayer = 11;  // the cue ball's layer until its first contact

// What the table does to the world between steps, so the recordings carry the same kinds of
// change a played shot does: the drop into the pocket, the rail, the per-frame sleep of slow
// balls, the first-contact correction, the cue ball switched off after a scratch.
struct TableSide {
  explicit TableSide(TableWorld& table) : t(table) {}
  TableWorld& t;
  std::map<BodyId, std::uint64_t> toRail;  // body -> step at which it is put into the rail
  bool firstContact = false;
  int stepsPerFrame = 5;

  void afterStep() {
    World& w = t.world;
    for (const Contact& c : w.notifications()) {
      if (c.kind == EventKind::TriggerEnter && c.a.tag.starts_with("Pot") && w.constraints(c.b.id.index) != 0) {
        BodyId b = c.b.id.index;
        w.setMaterial(b, {0.2, 0.3});
        w.setConstraints(b, kFreezeNone);
        Vec3 v = w.velocity(b);
        w.setVelocity(b, {v.x, v.y, 5});
        toRail[b] = w.stepCount() + (c.b.tag == "WhiteBall" ? 320 : 1120);
      }
      if (c.kind == EventKind::CollisionBegin && !firstContact && c.a.id.index == t.balls[0] &&
          c.b.id.kind == ObjectKind::Body) {
        firstContact = true;
        w.setPosition(t.balls[0], w.position(t.balls[0]));
        w.setLayer(t.balls[0], t.g().ballLayer);
      }
    }
    for (auto it = toRail.begin(); it != toRail.end();) {
      if (it->second > w.stepCount()) {
        ++it;
        continue;
      }
      if (it->first == t.balls[0]) {
        w.setEnabled(it->first, false);
      } else {
        w.sleep(it->first);
        w.setPosition(it->first, t.g().railEntrance);
      }
      it = toRail.erase(it);
    }
    if (w.stepCount() % static_cast<std::uint64_t>(stepsPerFrame) == 0) {
      for (BodyId b : t.balls) {
        if (!w.enabled(b) || w.isSleeping(b) || w.constraints(b) == kFreezeNone) continue;
        if (w.velocity(b).lengthSq() < 0.005 && w.angularVelocity(b).length() < 0.25) w.sleep(b);
      }
    }
  }

  bool inPlayAtRest() const {
    for (BodyId b : t.balls) {
      const World& w = t.world;
      if (!w.enabled(b) || w.constraints(b) == kFreezeNone) continue;
      if (!(w.velocity(b) == Vec3{}) || !(w.angularVelocity(b) == Vec3{})) return false;
    }
    return toRail.empty();
  }
};

// The table controller's strike: the cue ball stopped, every spin cap reset, the first-contact
// layer, the impulse at the tip's point.
void strike(TableWorld& t, Vec3 dir, double impulse, Vec3 tip) {
  World& w = t.world;
  for (BodyId b : t.balls) w.setMaxAngularVelocity(b, t.g().maxSpin);
  BodyId cue = t.balls[0];
  w.setVelocity(cue, {});
  w.setLayer(cue, kCueLayer);
  w.applyImpulseAtPoint(cue, dir.normalized() * impulse, w.position(cue) + tip);
}

// Plays the shot on the live world, from strike to rest, with the table's changes recorded.
std::shared_ptr<const Recording> recordShot(TableWorld& t, Vec3 dir, double impulse, Vec3 tip, double maxSeconds = 30) {
  Recorder rec;
  rec.begin(t.world);
  strike(t, dir, impulse, tip);
  TableSide side(t);
  const std::uint64_t cap = t.world.stepCount() + static_cast<std::uint64_t>(maxSeconds * 320);
  do {
    t.world.step();
    side.afterStep();
  } while (!side.inPlayAtRest() && t.world.stepCount() < cap);
  rec.end(t.world);
  return rec.last();
}

std::vector<BodyState> replayed(const std::shared_ptr<const Recording>& r) {
  Playback p(r);
  p.runToEnd();
  EXPECT_TRUE(p.done());
  EXPECT_EQ(p.stepsPlayed(), r->steps());
  return bodyStates(p.world());
}

TableWorld rackedTable() {
  TableWorld t;
  t.rack();
  t.world.setLayerCollision(t.g().ballLayer, kCueLayer, true);
  return t;
}

TEST(Replay, TheBreakEndsBitForBitWhereItRested) {
  TableWorld t = rackedTable();
  const Vec3 toApex = (t.g().footSpot - t.g().headSpot).normalized();
  // Aimed a little off the apex: this break drops two balls, so the pocket changes are replayed.
  auto r = recordShot(t, {toApex.x, toApex.y + 0.03, 0}, t.g().maxCueImpulse, {0, 0, -0.02});
  ASSERT_TRUE(r->replayable());
  ASSERT_GT(r->steps(), 320u);
  int dropped = 0;
  for (BodyId b : t.balls) dropped += t.world.constraints(b) == kFreezeNone;
  EXPECT_GT(dropped, 0) << "a break that pots nothing leaves the pocket changes untested";
  EXPECT_EQ(replayed(r), r->end);
  EXPECT_EQ(r->end, bodyStates(t.world));
}

// Fifty shots of a frame, one after another from the break's layout: random aim at a ball in
// play, power and tip offset within the spin control's disc. Every one replays exactly.
TEST(Replay, FiftyShotsOfAFrameEachEndBitForBitWhereTheyRested) {
  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<double> unit(0, 1);
  TableWorld t = rackedTable();
  recordShot(t, (t.g().footSpot - t.g().headSpot).normalized(), t.g().maxCueImpulse, {});
  int shots = 0, withDrops = 0;
  while (shots < 50) {
    std::vector<BodyId> inPlay;
    for (std::size_t i = 1; i < t.balls.size(); ++i)
      if (t.world.enabled(t.balls[i]) && t.world.constraints(t.balls[i]) != kFreezeNone) inPlay.push_back(t.balls[i]);
    BodyId cue = t.balls[0];
    if (inPlay.size() < 3) {
      t = rackedTable();
      recordShot(t, (t.g().footSpot - t.g().headSpot).normalized(), t.g().maxCueImpulse, {});
      continue;
    }
    if (!t.world.enabled(cue) || t.world.constraints(cue) == kFreezeNone) {
      t.world.setEnabled(cue, true);
      t.world.setConstraints(cue, kFreezePositionZ);
      t.world.setVelocity(cue, {});
      t.world.setAngularVelocity(cue, {});
      t.world.setPosition(cue, t.g().headSpot);
    }
    BodyId target = inPlay[static_cast<std::size_t>(unit(rng) * static_cast<double>(inPlay.size())) % inPlay.size()];
    Vec3 to = (t.world.position(target) - t.world.position(cue)).xy().normalized();
    double turn = (unit(rng) - 0.5) * 12 * kPiD / 180;
    Vec3 dir{to.x * std::cos(turn) - to.y * std::sin(turn), to.x * std::sin(turn) + to.y * std::cos(turn), 0};
    double r = std::sqrt(unit(rng)) * 1.65 / 20, a = unit(rng) * 2 * kPiD;
    Vec3 tip{-r * std::cos(a) * dir.y, r * std::cos(a) * dir.x, r * std::sin(a)};
    double impulse = (0.05 + 0.95 * unit(rng)) * t.g().maxCueImpulse;
    int droppedBefore = 0;
    for (BodyId b : t.balls) droppedBefore += t.world.constraints(b) == kFreezeNone;
    auto rec = recordShot(t, dir, impulse, tip);
    int droppedAfter = 0;
    for (BodyId b : t.balls) droppedAfter += t.world.constraints(b) == kFreezeNone;
    withDrops += droppedAfter > droppedBefore;
    SCOPED_TRACE(shots);
    ASSERT_TRUE(rec->replayable());
    ASSERT_EQ(replayed(rec), rec->end);
    ++shots;
  }
  EXPECT_GT(withDrops, 5);
}

// Each kind of outside change, made in the middle of a shot, is journalled and made again at
// the same step. Each one changes the outcome (checked against the shot without it), so a
// change the journal missed would show as a replay ending elsewhere.
TEST(Replay, EveryKindOfChangeIsMadeAgainAtItsStep) {
  struct Case {
    const char* name;
    std::function<void(TableWorld&, BodyId cue, BodyId obj)> change;
  };
  const Case cases[] = {
      {"position",
       [](TableWorld& t, BodyId, BodyId obj) {
         t.world.setPosition(obj, t.world.position(obj) + Vec3{0, 0.1, 0});
       }},
      {"velocity",
       [](TableWorld& t, BodyId cue, BodyId) {
         t.world.setVelocity(cue, {3, 1, 0});
       }},
      {"spin",
       [](TableWorld& t, BodyId cue, BodyId) {
         t.world.setAngularVelocity(cue, {0, 40, 3});
       }},
      {"spin cap", [](TableWorld& t, BodyId cue, BodyId) { t.world.setMaxAngularVelocity(cue, 5); }},
      {"impulse",
       [](TableWorld& t, BodyId cue, BodyId) {
         t.world.applyImpulseAtPoint(cue, {0, 0.2, 0}, t.world.position(cue) + Vec3{0, 0, -0.05});
       }},
      {"sleep", [](TableWorld& t, BodyId cue, BodyId) { t.world.sleep(cue); }},
      {"sleep thresholds", [](TableWorld& t, BodyId cue, BodyId) { t.world.setSleepThresholds(cue, 100, 1000); }},
      {"constraints",
       [](TableWorld& t, BodyId cue, BodyId) { t.world.setConstraints(cue, kFreezePositionZ | kFreezePositionX); }},
      {"layer", [](TableWorld& t, BodyId, BodyId obj) { t.world.setLayer(obj, 3); }},
      {"collision mask", [](TableWorld& t, BodyId cue, BodyId) { t.world.setCollisionMask(cue, ~(1u << 8)); }},
      {"material",
       [](TableWorld& t, BodyId, BodyId obj) {
         t.world.setMaterial(obj, {0.2, 0.1});
       }},
      {"enabled", [](TableWorld& t, BodyId, BodyId obj) { t.world.setEnabled(obj, false); }},
      {"trigger position",
       [](TableWorld& t, BodyId, BodyId obj) {
         t.world.setTriggerPosition(t.table.pockets[0], t.world.position(obj) + Vec3{1.0, 0, 0});
       }},
      {"tick", [](TableWorld& t, BodyId, BodyId) { t.world.setTick(1.0 / 700); }},
      {"layer matrix", [](TableWorld& t, BodyId, BodyId) { t.world.setLayerCollision(8, kCueLayer, false); }},
  };
  auto run = [](const Case* c) {
    TableWorld t;
    t.world.setLayerCollision(t.g().ballLayer, kCueLayer, true);
    t.world.setLayerCollision(t.g().ballLayer, 3, false);
    t.world.setLayerCollision(kCueLayer, 3, false);
    BodyId cue = t.add("WhiteBall", -3.0, -0.69);
    BodyId obj = t.add("Ball1", 0.0, -0.60);
    t.add("Ball2", 2.0, 0.5);
    Recorder rec;
    rec.begin(t.world);
    strike(t, {1, 0, 0}, 0.6, {0, 0.03, -0.04});
    TableSide side(t);
    for (int i = 0; i < 320 * 12 && (i < 40 || !side.inPlayAtRest()); ++i) {
      if (i == 30 && c) c->change(t, cue, obj);
      t.world.step();
      side.afterStep();
    }
    rec.end(t.world);
    return rec.last();
  };
  const auto without = run(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run(&c);
    ASSERT_TRUE(r->replayable());
    EXPECT_NE(r->end, without->end) << "the change makes no difference, so the case shows nothing";
    EXPECT_EQ(replayed(r), r->end);
  }
}

TEST(Replay, ACopyCarriesNoJournalAndAReshapedWorldIsNotReplayable) {
  TableWorld t;
  BodyId cue = t.add("WhiteBall", -3.0, -0.69);
  Recorder rec;
  rec.begin(t.world);
  World copy = t.world;
  EXPECT_FALSE(copy.journaling());
  copy.setVelocity(cue, {1, 0, 0});
  t.world.setVelocity(cue, {2, 0, 0});
  t.world.step();
  rec.end(t.world);
  ASSERT_TRUE(rec.last());
  EXPECT_EQ(rec.last()->journal->entries.size(), 1u);
  EXPECT_TRUE(rec.last()->replayable());
  EXPECT_FALSE(t.world.journaling());

  rec.begin(t.world);
  t.add("Ball1", 0, 0);
  rec.end(t.world);
  EXPECT_FALSE(rec.last()->replayable());
}

}  // namespace
}  // namespace rl::physics
