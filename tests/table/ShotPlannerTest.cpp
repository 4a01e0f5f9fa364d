// The computer's shot planner on the standard table, without the scene: what it aims at, where
// it puts the cue ball, that its plan does not depend on how its work is sliced into frames,
// and that the hard level's look ahead buys what it is for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/physics/Table.h"
#include "table/ShotPlanner.h"

namespace rl {
namespace {

using physics::Vec3;
using physics::World;

struct Layout {
  World world;
  physics::Table table;
  TableFacts facts;

  // The cue ball and the object balls given by number, groups as asked.
  Layout(Vec3 cue, const std::vector<std::pair<int, Vec3>>& balls, bool open = true, bool solids = true) {
    table = physics::buildStandardTable(world);
    facts.cueBody = physics::addTableBall(world, table.geometry, "WhiteBall", cue);
    for (auto& [n, p] : balls)
      facts.balls.push_back({n, physics::addTableBall(world, table.geometry, "Ball" + std::to_string(n), p)});
    // The scene's aim points: the capture circles pulled a little towards the table.
    for (Vec3 c : table.pocketCentres) facts.pockets.push_back({c.x * 0.985, -0.69 + (c.y + 0.69) * 0.97, -0.24});
    facts.openTable = open;
    facts.ownSolids = solids;
  }
  bool legal(int n) const {
    if (facts.openTable) return n != 8;
    if (facts.onTheBlack) return n == 8;
    return facts.ownSolids ? n < 8 : n > 8;
  }
};

// A random layout of n balls with no two touching, clear of the cushions.
Layout randomLayout(std::mt19937& rng, int n, bool open) {
  std::uniform_real_distribution<double> x(-4.9, 4.9), y(-2.8, 1.5);
  std::vector<Vec3> taken;
  auto place = [&] {
    for (;;) {
      Vec3 p{x(rng), y(rng), -0.24};
      if (std::all_of(taken.begin(), taken.end(), [&](Vec3 q) { return (p - q).length() > 0.5; })) {
        taken.push_back(p);
        return p;
      }
    }
  };
  Vec3 cue = place();
  const int numbers[] = {1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};
  std::vector<std::pair<int, Vec3>> balls;
  for (int i = 0; i < n && i < 14; ++i) balls.push_back({numbers[i], place()});
  return Layout(cue, balls, open);
}

PlannedShot plan(const Layout& l, BotLevel level, long budgetPerCall = 1'000'000'000, int* calls = nullptr) {
  ShotPlanner p(l.world, l.facts, skillOf(level), 99);
  int n = 0;
  for (;;) {
    long budget = budgetPerCall;
    ++n;
    if (p.think(budget)) break;
  }
  if (calls) *calls = n;
  return p.shot();
}

// The shot struck dead on its line, to rest: the first ball hit, what dropped, where the cue
// ball stopped, and the world after.
struct Played {
  int firstHit = -1;
  std::vector<int> potted;
  bool scratch = false;
  World world;
};
Played playOut(const Layout& l, const PlannedShot& s) {
  Played r{-1, {}, false, l.world};
  World& w = r.world;
  if (s.placeAt) w.setPosition(l.facts.cueBody, *s.placeAt);
  const Vec3 cue = w.position(l.facts.cueBody);
  const Vec3 u = (s.aimAt - cue).xy().normalized();
  w.applyImpulseAtPoint(l.facts.cueBody, u * (s.steps * l.facts.impulsePerStep),
                        cue + Vec3{-s.side * u.y, s.side * u.x, s.vertical});
  auto number = [&](std::uint32_t body) {
    for (const auto& b : l.facts.balls)
      if (b.body == body) return b.number;
    return -1;
  };
  for (int i = 0; i < 320 * 15; ++i) {
    w.step();
    for (const auto& c : w.notifications()) {
      if (c.kind == physics::EventKind::CollisionBegin && r.firstHit < 0 && c.b.id.kind == physics::ObjectKind::Body &&
          (c.a.id.index == l.facts.cueBody || c.b.id.index == l.facts.cueBody))
        r.firstHit = number(c.a.id.index == l.facts.cueBody ? c.b.id.index : c.a.id.index);
      if (c.kind == physics::EventKind::TriggerEnter && c.a.tag.starts_with("Pot") && w.enabled(c.b.id.index)) {
        if (c.b.id.index == l.facts.cueBody)
          r.scratch = true;
        else
          r.potted.push_back(number(c.b.id.index));
        w.setEnabled(c.b.id.index, false);
      }
    }
    bool rest = true;
    for (physics::BodyId id = 0; id < w.bodyCount() && rest; ++id) rest = !w.enabled(id) || w.isSleeping(id);
    if (rest) break;
  }
  return r;
}

// The best chance the geometry gives a player of the given group from the played-out layout.
double bestChance(const Layout& l, const Played& p, bool open, bool solids, double sigma) {
  std::vector<int> legal;
  for (const auto& b : l.facts.balls)
    if (p.world.enabled(b.body) && (open ? b.number != 8 : solids ? b.number < 8 : b.number > 8))
      legal.push_back(b.number);
  long work = 0;
  auto opts = potOptions(p.world, l.facts, p.world.position(l.facts.cueBody), legal, 80, sigma, work);
  return opts.empty() ? 0 : opts.front().chance;
}

TEST(PotChance, FallsWithDistanceCutAndAimError) {
  struct Case {
    const char* name;
    double d1, d2, cut, sigma;
  };
  const Case base{"a straight pot of middle length", 2, 2, 0, 0.5};
  const Case harder[] = {
      {"a longer run for the cue ball", 4, 2, 0, 0.5},
      {"a longer run for the object ball", 2, 4, 0, 0.5},
      {"a thin cut", 2, 2, 60, 0.5},
      {"a shakier cue", 2, 2, 0, 2},
  };
  const double easy = potChance(base.d1, base.d2, base.cut, 0.17, base.sigma);
  EXPECT_GT(easy, 0.85);
  for (const Case& c : harder) EXPECT_LT(potChance(c.d1, c.d2, c.cut, 0.17, c.sigma), easy - 0.05) << c.name;
}

// A ball lying just off a pot's path, closer than the level's aim error can keep clear of,
// takes the pot off; the same ball well clear leaves it on.
TEST(PotOptions, ABallThatTheAimErrorWouldClipBlocksThePath) {
  struct Case {
    const char* name;
    bool onCuePath;  // else beside the object ball's run to the pocket
    double gap;      // between the blocker and a ball on the exact line
    bool stillOn;
  };
  const Case cases[] = {{"grazing the cue ball's line", true, 0.01, false},
                        {"clear of the cue ball's line", true, 0.25, true},
                        {"grazing the object ball's run", false, 0.01, false},
                        {"clear of the object ball's run", false, 0.25, true}};
  const Vec3 cue{-4.0, 0.6, -0.24}, ball{1.5, -1.6, -0.24};
  const double sigma = skillOf(BotLevel::Medium).aimErrorDegrees, R = 0.19;
  auto find = [&](const Layout& l, int pocket) {
    long work = 0;
    for (const PotOption& o : potOptions(l.world, l.facts, cue, {1}, 80, sigma, work))
      if (o.pocket == pocket || pocket == 0) return std::optional<PotOption>(o);
    return std::optional<PotOption>();
  };
  const std::optional<PotOption> open = find(Layout(cue, {{1, ball}}), 0);
  ASSERT_TRUE(open);
  const Vec3 pocket = Layout(cue, {{1, ball}}).facts.pockets[static_cast<size_t>(open->pocket - 1)];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec3 from = c.onCuePath ? cue : ball, to = c.onCuePath ? open->ghost : Vec3{pocket.x, pocket.y, ball.z};
    const Vec3 along = (to - from).xy().normalized();
    const Vec3 blocker = from + (to - from).xy() * 0.5 + Vec3{-along.y, along.x, 0} * (2 * R + c.gap);
    Layout l(cue, {{1, ball}, {9, blocker}});
    EXPECT_EQ(find(l, open->pocket).has_value(), c.stillOn);
  }
}

// However the work is sliced over frames, the plan is the same one; no slice runs far past its
// budget.
TEST(ShotPlanner, ThePlanDoesNotDependOnHowTheWorkIsSliced) {
  std::mt19937 rng(5);
  for (BotLevel level : {BotLevel::Medium, BotLevel::Hard}) {
    Layout l = randomLayout(rng, 9, true);
    l.facts.inHand = true;
    SCOPED_TRACE(levelName(level));
    ShotPlanner sliced(l.world, l.facts, skillOf(level), 99);
    int calls = 0;
    long worstOver = 0;
    for (bool done = false; !done;) {
      long budget = 600;
      const long before = sliced.work();
      done = sliced.think(budget);
      worstOver = std::max(worstOver, sliced.work() - before - 600);
      ++calls;
    }
    const PlannedShot a = sliced.shot(), b = plan(l, level);
    EXPECT_GT(calls, 3);
    EXPECT_LT(worstOver, 400) << "a slice overran its budget";
    EXPECT_EQ(a.ball, b.ball);
    EXPECT_EQ(a.pocket, b.pocket);
    EXPECT_EQ(a.aimAt, b.aimAt);
    EXPECT_EQ(a.steps, b.steps);
    EXPECT_EQ(a.vertical, b.vertical);
    EXPECT_EQ(a.aimError, b.aimError);
    ASSERT_TRUE(a.placeAt && b.placeAt);
    EXPECT_EQ(*a.placeAt, *b.placeAt);
  }
}

// A ball potted by the last shot is still on its way down when the turn's thinking starts, as
// far along as the frames since its drop took it. The plan is the one without it, at every
// level, wherever in its fall it is.
TEST(ShotPlanner, ABallStillDroppingIntoThePocketDoesNotChangeThePlan) {
  struct Case {
    const char* name;
    double belowTheCloth;  // how far the potted ball has fallen
  };
  const Case cases[] = {{"just gone over the edge", 0.05}, {"half way down the pocket", 0.2}};
  const Vec3 cue{-2.0, -1.2, -0.24}, ball{3.9, -2.4, -0.24};
  for (BotLevel level : {BotLevel::Easy, BotLevel::Medium, BotLevel::Hard}) {
    const Layout clear(cue, {{1, ball}, {10, {0.5, 1.0, -0.24}}});
    const PlannedShot want = plan(clear, level);
    ASSERT_TRUE(want.found && want.pocket > 0) << levelName(level);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(levelName(level)) + ", " + c.name);
      Layout l = clear;
      const Vec3 mouth = l.table.pocketCentres[static_cast<size_t>(want.pocket - 1)];
      const physics::BodyId dropped = physics::addTableBall(l.world, l.table.geometry, "Ball9", mouth);
      l.world.setConstraints(dropped, physics::kFreezeNone);
      l.world.setPosition(dropped, {mouth.x, mouth.y, -0.24 + c.belowTheCloth});
      l.world.setVelocity(dropped, {0, 0, 2});
      const PlannedShot got = plan(l, level);
      EXPECT_EQ(got.ball, want.ball);
      EXPECT_EQ(got.pocket, want.pocket);
      EXPECT_EQ(got.aimAt, want.aimAt);
      EXPECT_EQ(got.steps, want.steps);
      EXPECT_EQ(got.vertical, want.vertical);
    }
  }
}

// Every level aims only at balls it may hit first: never the 8 on an open table, only the 8 once
// its group is down, only its own group otherwise.
TEST(ShotPlanner, EveryLevelAimsOnlyAtABallItMayHitFirst) {
  struct Case {
    const char* name;
    bool open, solids, onTheBlack;
  };
  const Case cases[] = {{"open table", true, true, false},
                        {"solids", false, true, false},
                        {"stripes", false, false, false},
                        {"on the black", false, true, true}};
  std::mt19937 rng(11);
  int plans = 0, found = 0;
  for (const Case& c : cases) {
    for (BotLevel level : {BotLevel::Easy, BotLevel::Medium, BotLevel::Hard}) {
      Layout l = randomLayout(rng, 10, c.open);
      l.facts.ownSolids = c.solids;
      if (c.onTheBlack) {
        // Only the 8, where ball 1 was, and stripes are left.
        Vec3 eight;
        l.facts.balls.erase(std::remove_if(l.facts.balls.begin(), l.facts.balls.end(),
                                           [&](auto& b) {
                                             if (b.number == 1) eight = l.world.position(b.body);
                                             if (b.number < 8) l.world.setEnabled(b.body, false);
                                             return b.number < 8;
                                           }),
                            l.facts.balls.end());
        l.facts.balls.push_back({8, physics::addTableBall(l.world, l.table.geometry, "Ball8", eight)});
        l.facts.onTheBlack = true;
      }
      SCOPED_TRACE(std::string(c.name) + ", " + levelName(level));
      PlannedShot s = plan(l, level);
      ++plans;
      if (!s.found) continue;  // every legal ball hidden: nothing to aim at
      ++found;
      EXPECT_TRUE(l.legal(s.ball)) << s.ball;
      Played p = playOut(l, s);
      EXPECT_TRUE(l.legal(p.firstHit)) << p.firstHit << " for a plan on ball " << s.ball << (s.safety ? " (safe)" : "");
    }
  }
  EXPECT_GE(found, plans - 2);
}

// With the cue ball in hand each level puts it on a free spot within a finger's reach, from
// which its shot is on; the higher levels leave themselves easier pots.
TEST(ShotPlanner, BallInHandGoesWhereThePotIsOn) {
  std::mt19937 rng(23);
  double chance[3] = {0, 0, 0};
  int pots[3] = {0, 0, 0};
  const int layouts = 6;
  for (int k = 0; k < layouts; ++k) {
    Layout l = randomLayout(rng, 8, true);
    l.facts.inHand = true;
    for (BotLevel level : {BotLevel::Easy, BotLevel::Medium, BotLevel::Hard}) {
      SCOPED_TRACE(levelName(level));
      PlannedShot s = plan(l, level);
      ASSERT_TRUE(s.placeAt);
      Vec3 at = *s.placeAt;
      EXPECT_GE(at.x, l.facts.handXMin);
      EXPECT_LE(at.x, l.facts.handXMax);
      EXPECT_GE(at.y, l.facts.handYMin);
      EXPECT_LE(at.y, l.facts.handYMax);
      for (const auto& b : l.facts.balls) EXPECT_GE((l.world.position(b.body) - at).xy().length(), 0.45 - 1e-9);
      const int i = static_cast<int>(level);
      chance[i] += s.chance / layouts;
      Played p = playOut(l, s);
      pots[i] += std::any_of(p.potted.begin(), p.potted.end(), [&](int n) { return l.legal(n); }) && !p.scratch;
    }
  }
  EXPECT_GE(pots[0], layouts / 2);
  EXPECT_GE(pots[2], layouts - 1);
  EXPECT_GT(chance[1], chance[0]);
  EXPECT_GE(chance[2], chance[1] - 0.05);
}

// On the black, with the cue ball in hand where a stripe hides the 8: the 8 lies on the far
// cushion between two stripes, so no pot is on from anywhere. Every level still puts the cue
// ball where it reaches the 8 and hits it first, rather than play blind from where it lay (two
// players doing that would foul for ever).
TEST(ShotPlanner, InHandWithNoPotOnEveryLevelStillPlacesToHitALegalBall) {
  const double z = -0.24;
  for (BotLevel level : {BotLevel::Easy, BotLevel::Medium, BotLevel::Hard}) {
    SCOPED_TRACE(levelName(level));
    Layout l({2.0, -2.4, z}, {{8, {2.0, 1.6, z}}, {9, {1.6, 1.6, z}}, {10, {2.4, 1.6, z}}, {11, {2.0, -1.0, z}}}, false,
             true);
    l.facts.onTheBlack = true;
    l.facts.inHand = true;
    long work = 0;
    for (double x = -4.5; x <= 4.5; x += 1.5)
      for (double y = -2.8; y <= 1.0; y += 0.9)
        ASSERT_TRUE(potOptions(l.world, l.facts, {x, y, z}, {8}, 89, 0.2, work).empty()) << x << ", " << y;
    const PlannedShot s = plan(l, level);
    ASSERT_TRUE(s.placeAt);
    EXPECT_TRUE(s.found);
    EXPECT_EQ(playOut(l, s).firstHit, 8);
  }
}

// Ball 1 sits by the far cushion, straight up the table from the cue ball: every pot on it is a
// cut too thin to see. The other player's two balls hang by the near corners. The hard level
// plays a legal safety that leaves the other player a harder shot than they would have now.
TEST(ShotPlanner, HardPlaysSafeWhenNothingIsOn) {
  Layout l({-4.2, -0.69, -0.24}, {{1, {4.7, -0.69, -0.24}}, {9, {-4.8, 1.45, -0.24}}, {10, {-4.8, -2.85, -0.24}}},
           false, true);
  long work = 0;
  ASSERT_TRUE(potOptions(l.world, l.facts, l.world.position(l.facts.cueBody), {1},
                         skillOf(BotLevel::Hard).maxCutDegrees, 0.2, work)
                  .empty());
  Played now{-1, {}, false, l.world};
  const double before = bestChance(l, now, false, false, l.facts.opponentAimSigma);

  PlannedShot hard = plan(l, BotLevel::Hard);
  ASSERT_TRUE(hard.found);
  EXPECT_TRUE(hard.safety);
  EXPECT_EQ(hard.ball, 1);
  Played h = playOut(l, hard);
  EXPECT_EQ(h.firstHit, 1);
  EXPECT_FALSE(h.scratch);
  EXPECT_TRUE(h.potted.empty());
  EXPECT_LT(bestChance(l, h, false, false, l.facts.opponentAimSigma), before - 0.1);
}

// Snookered: no straight line from the cue ball to a ball of its group. The hard level plays
// a kick that its look ahead sees reach a legal ball first, never one that reaches nothing or
// the other group.
TEST(ShotPlanner, HardKicksOnlyWhereTheKickReachesALegalBall) {
  struct Case {
    const char* name;
    Vec3 cue;
    std::vector<std::pair<int, Vec3>> balls;
  };
  const double z = -0.24;
  const Case cases[] = {
      {"a wall of stripes across the table",
       {-4.0, -0.69, z},
       {{1, {4.5, -2.2, z}}, {9, {-3.2, -0.69, z}}, {10, {-3.2, -0.31, z}}}},
      {"the cue ball boxed in at the side",
       {-1.0, 1.4, z},
       {{2, {3.5, -2.4, z}}, {12, {-0.5, 1.2, z}}, {13, {-1.5, 1.2, z}}, {14, {-1.0, 0.9, z}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout l(c.cue, c.balls, false, true);
    std::vector<int> legal;
    for (auto& [n, p] : c.balls)
      if (n < 8) legal.push_back(n);
    long work = 0;
    ASSERT_TRUE(potOptions(l.world, l.facts, c.cue, legal, 89, 0.2, work).empty());
    PlannedShot hard = plan(l, BotLevel::Hard);
    Played h = playOut(l, hard);
    EXPECT_TRUE(h.firstHit > 0 && h.firstHit < 8) << "first hit " << h.firstHit;
    EXPECT_FALSE(h.scratch);
  }
}

// A ball resting in a corner's jaw, half past the cushion's nose: the ghost ball for its pot
// lies inside the cushion, where the cue ball cannot go; struck at it, the cue ball meets the
// rail and nothing else. Every level hits a legal ball first, the cue ball in hand or not; and
// with the cue ball in hand when the other group's last ball is hemmed in by the cushion and two
// balls of this group, so that no pot is on from anywhere.
TEST(ShotPlanner, ABallInTheJawIsHitNotAimedPast) {
  struct Case {
    const char* name;
    bool solids, inHand;
    Vec3 cue;
  };
  const double z = -0.24;
  const Case cases[] = {{"solids, in hand", true, true, {-4.195, 1.0024, z}},
                        {"solids, from where it lies", true, false, {-4.195, 1.0024, z}},
                        {"stripes, in hand", false, true, {-5.1177, 0.6865, z}}};
  const std::vector<std::pair<int, Vec3>> balls = {
      {1, {3.4300, 0.0984, z}},  {2, {-4.9774, 1.8944, z}}, {3, {4.4701, -2.5651, z}}, {4, {4.6195, -1.0363, z}},
      {5, {4.0095, -2.9090, z}}, {6, {4.6770, -0.2381, z}}, {8, {3.2134, -0.2936, z}}, {13, {4.4231, -3.0203, z}}};
  for (const Case& c : cases) {
    for (BotLevel level : {BotLevel::Easy, BotLevel::Medium, BotLevel::Hard}) {
      SCOPED_TRACE(std::string(c.name) + ", " + levelName(level));
      Layout l(c.cue, balls, false, c.solids);
      l.facts.inHand = c.inHand;
      PlannedShot s = plan(l, level);
      Played p = playOut(l, s);
      EXPECT_TRUE(p.firstHit > 0 && l.legal(p.firstHit))
          << "first hit " << p.firstHit << " for a plan on ball " << s.ball;
    }
  }
}

// Two balls frozen on the end cushion, a ball apart, each blocking the other's pots along it,
// the cue ball straight in front of one. Hit full, that ball goes into the rail and back to
// where it lay, and the cue ball stops before it: the other player then faces the same, and so
// on for ever. The levels that hit the nearest ball without a look ahead hit it half a ball to
// one side, and the cue ball comes off at an angle.
TEST(ShotPlanner, ABallFrozenOnACushionIsHitToOneSide) {
  struct Case {
    const char* name;
    Vec3 cue;
    std::vector<std::pair<int, Vec3>> balls;
    bool solids, onTheBlack;
  };
  const double z = -0.24;
  const Case cases[] = {
      {"on the black", {4.5817, -0.3992, z}, {{8, {5.1817, -0.3992, z}}, {9, {5.1869, -0.9889, z}}}, true, true},
      {"the last of its group",
       {4.5834, -0.0911, z},
       {{2, {5.1834, -0.0911, z}}, {9, {5.1968, -0.5780, z}}},
       true,
       false},
  };
  for (const Case& c : cases) {
    for (BotLevel level : {BotLevel::Easy, BotLevel::Medium}) {
      SCOPED_TRACE(std::string(c.name) + ", " + levelName(level));
      Layout l(c.cue, c.balls, false, c.solids);
      l.facts.onTheBlack = c.onTheBlack;
      const auto& target = l.facts.balls.front();
      const Vec3 before = l.world.position(target.body);
      PlannedShot s = plan(l, level);
      Played p = playOut(l, s);
      EXPECT_EQ(p.firstHit, target.number);
      // Off the line square to the (end) cushion through the ball, where the next player would
      // face the mirror of this.
      EXPECT_GT(std::abs(p.world.position(l.facts.cueBody).y - before.y), 0.19);
    }
  }
}

// Over a few layouts the hard level's look ahead pots at least as often as the medium level's
// pick when both are struck true, and leaves a better next shot.
TEST(ShotPlanner, HardLooksAheadForThePositionAfterThePot) {
  std::mt19937 rng(31);
  int pots[2] = {0, 0};
  double next[2] = {0, 0};
  const int layouts = 8;
  for (int k = 0; k < layouts; ++k) {
    Layout l = randomLayout(rng, 8, false);
    int i = 0;
    for (BotLevel level : {BotLevel::Medium, BotLevel::Hard}) {
      PlannedShot s = plan(l, level);
      Played p = playOut(l, s);
      const bool potted = std::any_of(p.potted.begin(), p.potted.end(), [&](int n) { return l.legal(n); }) &&
                          !p.scratch && std::find(p.potted.begin(), p.potted.end(), 8) == p.potted.end();
      pots[i] += potted;
      if (potted) next[i] += bestChance(l, p, false, true, 0.3);
      ++i;
    }
  }
  EXPECT_GE(pots[1], pots[0]);
  EXPECT_GT(next[1], next[0]);
}

}  // namespace
}  // namespace rl
