// The rigid-body interface the table uses: casts, notifications, constraints, sleep, replay.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <random>

#include "TableWorld.h"

namespace rl::physics {
namespace {

using testing::TableWorld;

struct CastCase {
  const char* name;
  Vec3 direction;
  std::uint32_t layerMask;
  TriggerQuery triggers;
  const char* expectTag;  // nullptr: no hit
  double expectDistance;
  bool expectTrigger;
  friend void PrintTo(const CastCase& c, std::ostream* os) { *os << c.name; }
};

class SphereCast : public ::testing::TestWithParam<CastCase> {};

// Cast from the cue ball's centre with its own radius, as the aiming guide does: the cue ball
// itself is not hit, the nearest ball is, a probe trigger in the way counts only when asked.
TEST_P(SphereCast, FirstHit) {
  const CastCase& c = GetParam();
  TableWorld t;
  const TableGeometry& g = t.g();
  BodyId cue = t.add("WhiteBall", -2.9, -0.69);
  t.add("Ball2", 1.0, -0.69);  // behind Ball1
  t.add("Ball1", 0.0, -0.69);
  t.add("Ball3", -2.9, 1.2);  // straight across, +y
  TriggerDesc probe;
  probe.shape = TriggerShape::Sphere;
  probe.centre = {-1.5, -0.69, g.ballZ};
  probe.radius = g.ballRadius;
  probe.layer = 2;
  probe.tag = "Probe";
  t.world.addTrigger(probe);
  auto hit = t.world.sphereCast(t.world.position(cue), c.direction, g.ballRadius, 10.0, c.layerMask, c.triggers);
  if (!c.expectTag) {
    EXPECT_FALSE(hit.has_value());
    return;
  }
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->object.tag, c.expectTag);
  EXPECT_NEAR(hit->distance, c.expectDistance, 1e-9);
  EXPECT_EQ(hit->isTrigger, c.expectTrigger);
}

const double kReach = std::sqrt(0.19 * 0.19 - (0.27 * 0.19) * (0.27 * 0.19));  // ball-to-nose contact
constexpr std::uint32_t kAll = 0xffffffffu, kNoBalls = ~(1u << 8);

INSTANTIATE_TEST_SUITE_P(
    Cases, SphereCast,
    ::testing::Values(
        CastCase{"NearestBallIgnoringTriggers", {1, 0, 0}, kAll, TriggerQuery::Ignore, "Ball1", 2.9 - 0.38, false},
        CastCase{"TriggerWhenAsked", {1, 0, 0}, kAll, TriggerQuery::Collide, "Probe", 1.4 - 0.38, true},
        CastCase{"LayerMaskSkipsBalls",
                 {1, 0, 0},
                 kNoBalls & ~(1u << 2),
                 TriggerQuery::Collide,
                 "bumper",
                 5.393 - kReach + 2.9,
                 false},
        CastCase{"AcrossToBall", {0, 1, 0}, kAll, TriggerQuery::Ignore, "Ball3", 1.89 - 0.38, false},
        CastCase{"CushionBehind", {-1, 0, 0}, kAll, TriggerQuery::Ignore, "bumper", 5.355 - 2.9 - kReach, false},
        CastCase{"NothingInMask", {1, 0, 0}, 0u, TriggerQuery::Collide, nullptr, 0, false}),
    testing::CaseName());

// A cast that stops at a length finds what the unbounded cast finds first, if that lies within
// the length, bit for bit, and nothing otherwise; also at the length itself and a hair either
// side of it, and for casts along the cushions, into the corners and backwards.
TEST(SphereCastLength, AgreesWithTheUnboundedCastUpToItsLength) {
  TableWorld t;
  t.rack();
  const double R = t.R();
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(-5.3, 5.3), y(-2.6, 2.6), angle(0, 2 * 3.14159265358979), unit(0, 1);
  auto same = [](const CastHit& a, const CastHit& b) {
    return a.object.id == b.object.id && a.distance == b.distance && a.point == b.point && a.normal == b.normal &&
           a.objectPosition == b.objectPosition && a.isTrigger == b.isTrigger;
  };
  int hits = 0;
  for (int n = 0; n < 1500; ++n) {
    Vec3 origin{x(rng), y(rng), t.g().ballZ};
    // Every fifth cast runs along an axis, as shots along a cushion or the table's length do.
    double a = n % 5 == 0 ? (n / 5 % 4) * 3.14159265358979 / 2 : angle(rng);
    Vec3 dir{std::cos(a), std::sin(a), 0};
    auto all = t.world.sphereCast(origin, dir, R, std::numeric_limits<double>::infinity());
    std::vector<double> lengths{unit(rng) * 12};
    if (all) {
      ++hits;
      double at = all->distance;
      lengths.insert(lengths.end(), {at, std::nextafter(at, 0.0), std::nextafter(at, 1e9), at * (1 - 1e-12),
                                     at * (1 + 1e-12), at * 0.5});
    }
    for (double len : lengths) {
      auto got = t.world.sphereCast(origin, dir, R, len);
      const bool within = all && all->distance <= len;
      ASSERT_EQ(got.has_value(), within) << "cast " << n << " from (" << origin.x << ", " << origin.y << ") at " << a
                                         << " rad, length " << len;
      if (within) {
        ASSERT_TRUE(same(*got, *all)) << "cast " << n << " from (" << origin.x << ", " << origin.y << ") at " << a
                                      << " rad, length " << len;
      }
    }
  }
  EXPECT_GT(hits, 1000) << "most casts on a closed table hit something";
}

// A cast asked again each tick along one line, its fixed shapes kept between the asks, answers
// as the plain cast does, bit for bit, while a break moves the balls: with and without
// triggers, at lengths up to and a hair round what the plain cast hits; and again after a
// pocket moves onto the line, in the world the memo was made in and in a copy of it.
TEST(SphereCastRepeated, AnswersAsThePlainCastWhileTheBallsMove) {
  TableWorld t;
  t.rack();
  const double R = t.R();
  t.strike(t.balls[0], {1.55, 0.012, 0}, 1.55);
  struct Line {
    Vec3 origin, dir;
    std::uint32_t mask;
    TriggerQuery triggers;
    World::RepeatedCast memo;
  };
  std::vector<Line> lines;
  for (int k = 0; k < 12; ++k) {
    const double a = k * 0.53;
    lines.push_back({{-4.5 + 0.7 * k, -2.0 + 0.3 * k, t.g().ballZ},
                     {std::cos(a), std::sin(a), 0},
                     k % 3 == 0 ? ~(1u << 8) : 0xffffffffu,
                     k % 2 == 0 ? TriggerQuery::Collide : TriggerQuery::Ignore,
                     {}});
  }
  auto same = [](const std::optional<CastHit>& a, const std::optional<CastHit>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->object.id == b->object.id && a->object.tag == b->object.tag &&
                  a->object.userData == b->object.userData && a->distance == b->distance && a->point == b->point &&
                  a->normal == b->normal && a->objectPosition == b->objectPosition && a->isTrigger == b->isTrigger);
  };
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(0, 1);
  auto check = [&](World& w, Line& l, const char* when, int tick) {
    auto whole = w.sphereCast(l.origin, l.dir, R, std::numeric_limits<double>::infinity(), l.mask, l.triggers);
    std::vector<double> lengths{unit(rng) * 12, 0.0};
    if (whole) {
      const double at = whole->distance;
      lengths.insert(lengths.end(), {at, std::nextafter(at, 0.0), std::nextafter(at, 1e9), at * 0.5});
    }
    for (double len : lengths) {
      auto plain = w.sphereCast(l.origin, l.dir, R, len, l.mask, l.triggers);
      auto kept = w.sphereCast(l.memo, l.origin, l.dir, R, len, l.mask, l.triggers);
      ASSERT_TRUE(same(plain, kept)) << when << ", tick " << tick << ", line from (" << l.origin.x << ", " << l.origin.y
                                     << "), length " << len;
    }
  };
  int bodyHits = 0;
  for (int tick = 0; tick < 240; ++tick) {
    t.world.step();
    for (Line& l : lines) {
      check(t.world, l, "during the break", tick);
      auto hit = t.world.sphereCast(l.origin, l.dir, R, 12, l.mask, l.triggers);
      if (hit && hit->object.id.kind == ObjectKind::Body) ++bodyHits;
    }
  }
  EXPECT_GT(bodyHits, 100) << "the lines should cross moving balls";
  ASSERT_GT(t.world.triggerCount(), 0u);
  // A pocket moved to just ahead of the line's start is what a stale memo would miss.
  TableWorld copy = t;
  for (World* w : {&copy.world, &t.world}) {
    for (Line& l : lines) {
      w->setTriggerPosition(0, l.origin + l.dir * 1.0);
      check(*w, l, w == &t.world ? "after a pocket moved" : "in a copy after a pocket moved", 0);
    }
  }
}

struct Seen {
  EventKind kind;
  std::string a, b;
  bool operator==(const Seen&) const = default;
};

// The cue ball hits Ball1 into the +x,+y corner: one collision-begin carrying both tags and
// user data, then the pocket's enter with "Pot3".
TEST(Notifications, CollisionBeginThenPocketEnter) {
  TableWorld t;
  BodyId cue = t.add("WhiteBall", 3.4, 0.0);
  BodyId obj = t.add("Ball1", 4.4, 1.0);
  t.strike(cue, Vec3{1, 1, 0}, 0.8);
  std::vector<Contact> begins;
  std::vector<Seen> seen;
  for (int i = 0; i < 640; ++i) {
    t.world.step();
    for (const Contact& c : t.world.notifications()) {
      seen.push_back({c.kind, std::string(c.a.tag), std::string(c.b.tag)});
      if (c.kind == EventKind::CollisionBegin && c.b.id.kind == ObjectKind::Body) begins.push_back(c);
    }
    t.takePotted();
  }
  ASSERT_EQ(begins.size(), 1u);
  EXPECT_EQ(begins[0].a.id.index, cue);
  EXPECT_EQ(begins[0].b.id.index, obj);
  EXPECT_EQ(begins[0].a.tag, "WhiteBall");
  EXPECT_EQ(begins[0].b.tag, "Ball1");
  EXPECT_NEAR(begins[0].normal.x, std::sqrt(0.5), 1e-6);
  EXPECT_GT(begins[0].relativeSpeed, 3.0);
  auto first = std::find(seen.begin(), seen.end(), Seen{EventKind::CollisionBegin, "WhiteBall", "Ball1"});
  auto pot = std::find(seen.begin(), seen.end(), Seen{EventKind::TriggerEnter, "Pot3", "Ball1"});
  ASSERT_NE(pot, seen.end());
  EXPECT_LT(first, pot);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), Seen{EventKind::TriggerEnter, "Pot3", "Ball1"}), 1);
}

// A ball driven into a cushion: one collision-begin with "bumper", carrying the ball's tag and
// user data.
TEST(Notifications, CushionBeginOnceWithUserData) {
  TableWorld t;
  BallDesc d;
  d.position = {-2.5, 1.0, t.g().ballZ};
  d.tag = "Ball7";
  d.userData = 77;
  BodyId b = t.world.addBall(d);
  t.balls.push_back(b);
  t.world.setVelocity(b, {0, 2.0, 0});
  std::vector<Contact> got;
  for (int i = 0; i < 320; ++i) {
    t.world.step();
    for (const Contact& c : t.world.notifications()) got.push_back(c);
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, EventKind::CollisionBegin);
  EXPECT_EQ(got[0].a.tag, "Ball7");
  EXPECT_EQ(got[0].a.userData, 77u);
  EXPECT_EQ(got[0].b.id.kind, ObjectKind::Static);
  EXPECT_EQ(got[0].b.tag, "bumper");
}

// A ball that stays on a dead wall after hitting it, sliding along it, gets one collision-begin
// however many ticks the contact lasts.
TEST(Notifications, PersistentContactBeginsOnce) {
  World w;
  w.addSegment({{-5, 1, 0}, {5, 1, 0}, -0.2913, {0.2, 0.0}, 0, "bumper", 0});
  BallDesc d;
  d.position = {0, 0.5, -0.24};
  d.tag = "Ball9";
  BodyId b = w.addBall(d);
  w.setVelocity(b, {2.0, 1.0, 0});
  int begins = 0, touchingTicks = 0;
  for (int i = 0; i < 320; ++i) {
    w.step();
    begins += static_cast<int>(w.notifications().size());
    touchingTicks += w.position(b).y > 1 - 0.19;
  }
  EXPECT_GT(touchingTicks, 20);
  EXPECT_EQ(begins, 1);
}

// A ball left at rest against a cushion still touches it: pushed into it again it reports no
// new contact, unless the world forgot its contacts, as one built afresh there knows none.
TEST(Notifications, ForgottenContactsBeginAgain) {
  World w;
  w.addSegment({{-5, 1, 0}, {5, 1, 0}, -0.2913, {0.2, 0.0}, 0, "bumper", 0});
  BallDesc d;
  d.position = {0, 0.5, -0.24};
  d.tag = "Ball9";
  BodyId b = w.addBall(d);
  w.setVelocity(b, {0, 1.0, 0});
  int begins = 0;
  for (int i = 0; i < 320; ++i) {
    w.step();
    begins += static_cast<int>(w.notifications().size());
  }
  ASSERT_EQ(begins, 1);
  w.sleep(b);
  w.step();
  for (bool forget : {false, true}) {
    World again = w;
    if (forget) again.forgetContacts();
    again.setVelocity(b, {0.5, 1.0, 0});
    int later = 0;
    for (int i = 0; i < 64; ++i) {
      again.step();
      later += static_cast<int>(again.notifications().size());
    }
    EXPECT_EQ(later, forget ? 1 : 0) << (forget ? "forgotten" : "kept");
  }
}

// A ball-sized probe trigger moved onto a ball and away: enter, then exit, and notifications
// belong to one step only.
TEST(Notifications, TriggerEnterAndExit) {
  TableWorld t;
  t.add("Ball4", 0.0, -0.69);
  TriggerDesc d;
  d.shape = TriggerShape::Sphere;
  d.centre = {-1.0, -0.69, t.g().ballZ};
  d.radius = t.R();
  d.tag = "Probe";
  d.userData = 5;
  TriggerId probe = t.world.addTrigger(d);
  t.world.step();
  EXPECT_TRUE(t.world.notifications().empty());
  t.world.setTriggerPosition(probe, {-0.3, -0.69, t.g().ballZ});
  t.world.step();
  ASSERT_EQ(t.world.notifications().size(), 1u);
  const Contact& enter = t.world.notifications()[0];
  EXPECT_EQ(enter.kind, EventKind::TriggerEnter);
  EXPECT_EQ(enter.a.tag, "Probe");
  EXPECT_EQ(enter.a.userData, 5u);
  EXPECT_EQ(enter.b.tag, "Ball4");
  t.world.step();
  EXPECT_TRUE(t.world.notifications().empty());
  t.world.setTriggerPosition(probe, {-1.0, -0.69, t.g().ballZ});
  t.world.step();
  ASSERT_EQ(t.world.notifications().size(), 1u);
  EXPECT_EQ(t.world.notifications()[0].kind, EventKind::TriggerExit);
}

struct FreezeCase {
  const char* name;
  Vec3 impulse;
  Vec3 offset;  // strike point from the centre
  friend void PrintTo(const FreezeCase& c, std::ostream* os) { *os << c.name; }
};

class FrozenZ : public ::testing::TestWithParam<FreezeCase> {};

// Whatever the impulse, a frozen-z ball keeps its z, bit for bit, through its whole run.
TEST_P(FrozenZ, KeepsItsZ) {
  const FreezeCase& c = GetParam();
  TableWorld t;
  BodyId b = t.add("WhiteBall", -2.9, -0.69);
  t.add("Ball1", -1.0, -0.6);
  const double z0 = t.world.position(b).z;
  t.world.applyImpulseAtPoint(b, c.impulse, t.world.position(b) + c.offset);
  EXPECT_EQ(t.world.velocity(b).z, 0.0);
  for (int i = 0; i < 960; ++i) {
    t.world.step();
    ASSERT_EQ(t.world.position(b).z, z0) << "tick " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FrozenZ,
                         ::testing::Values(FreezeCase{"Downward", {1.0, 0.1, 1.5}, {0, 0, -0.1}},
                                           FreezeCase{"Upward", {1.2, 0, -2.0}, {0, 0.09, 0.09}},
                                           FreezeCase{"Masse", {0.3, 0.0, 1.2}, {-0.1, 0.1, -0.1}}),
                         testing::CaseName());

// Released in a pocket, a ball falls through the bed; placed at the rail entrance afterwards,
// as the table does with every potted ball, it rolls down and stacks: all fifteen come to rest
// touching, the first against the closed end.
TEST(Constraints, PottedBallsFallThenStackInTheRail) {
  TableWorld t;
  const TableGeometry& g = t.g();
  std::vector<BodyId> potted;
  for (int n = 0; n < 15; ++n) {
    Vec3 pocket = t.table.pocketCentres[n % 6];
    BodyId b = t.add("Ball" + std::to_string(n + 1), pocket.x, pocket.y);
    t.world.setConstraints(b, kFreezeNone);
    t.world.setVelocity(b, {0.4, -0.3, 5});
    for (int i = 0; i < 64; ++i) t.world.step();
    ASSERT_GT(t.world.position(b).z, g.ballZ + 1.0) << n;
    for (int i = 0; i < 256; ++i) t.world.step();
    t.world.sleep(b);
    t.world.setPosition(b, g.railEntrance);
    potted.push_back(b);
    for (int i = 0; i < 320; ++i) t.world.step();
  }
  for (int i = 0; i < 3 * 320; ++i) t.world.step();
  Vec3 dir = (g.railEnd - g.railEntrance).normalized();
  double length = (g.railEnd - g.railEntrance).length();
  for (int n = 0; n < 15; ++n) {
    BodyId b = potted[n];
    EXPECT_TRUE(t.world.isSleeping(b)) << n;
    double s = dot(t.world.position(b) - g.railEntrance, dir);
    EXPECT_NEAR(s, length - (2 * n + 1) * g.ballRadius, 1e-6) << n;
  }
}

// A ball under the sleep thresholds sleeps with zero velocities and wakes when it is hit.
TEST(Sleep, SleepsBelowThresholdsAndWakesWhenHit) {
  TableWorld t;
  BodyId cue = t.add("WhiteBall", -2.0, -0.69);
  BodyId obj = t.add("Ball1", 0.0, -0.69);
  t.world.step();
  EXPECT_TRUE(t.world.isSleeping(obj));
  t.strike(cue, {1, 0, 0}, 0.8);
  for (int i = 0; i < 320 && t.world.isSleeping(obj); ++i) t.world.step();
  EXPECT_FALSE(t.world.isSleeping(obj));
  EXPECT_GT(t.world.velocity(obj).x, 0);
  EXPECT_GT(t.runUntilRest(20), 0);
  EXPECT_TRUE(t.world.isSleeping(obj));
}

struct Snapshot {
  std::vector<Vec3> state;
  bool operator==(const Snapshot& o) const {
    return state.size() == o.state.size() &&
           std::memcmp(state.data(), o.state.data(), state.size() * sizeof(Vec3)) == 0;
  }
};

Snapshot snapshot(const TableWorld& t) {
  Snapshot s;
  for (BodyId id : t.balls) {
    s.state.push_back(t.world.position(id));
    s.state.push_back(t.world.velocity(id));
    s.state.push_back(t.world.angularVelocity(id));
  }
  return s;
}

// The recorded break (impulse and strike point) replays to identical state, bit for bit, in a
// fresh world and in a copy taken half way.
TEST(Determinism, RecordedBreakReplaysBitIdentical) {
  const Vec3 impulse{1.55, 0.012, 0};
  const Vec3 offset{0, 0.03, -0.05};
  auto run = [&](int ticks, TableWorld* keepHalf) {
    TableWorld t;
    t.rack();
    t.strike(t.balls[0], impulse, 1.55, offset);
    for (int i = 0; i < ticks; ++i) {
      if (keepHalf && i == ticks / 2) *keepHalf = t;
      t.world.step();
      t.takePotted();
    }
    return t;
  };
  TableWorld half;
  TableWorld a = run(3200, &half);
  TableWorld b = run(3200, nullptr);
  for (int i = 0; i < 1600; ++i) {
    half.world.step();
    half.takePotted();
  }
  EXPECT_EQ(snapshot(a), snapshot(b));
  EXPECT_EQ(snapshot(a), snapshot(half));
  EXPECT_GT(a.world.impactCount(), 20u);
}

}  // namespace
}  // namespace rl::physics
