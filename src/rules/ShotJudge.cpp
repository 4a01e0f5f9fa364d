/*
 * Plays one shot in a physics world of its own and has the rules judge it. judgeShot lays out a
 * Shot from the table state, lets it settle for a step and strikes; each tick then corrects
 * positions, steps the world, passes its notifications to the rules and switches off balls that
 * dropped long enough ago. The rules write their facts into the Shot's frame and match facts while
 * the balls run. Once they rest, or time runs out, checkShot decides from those facts, with the
 * Shot itself as its RuleHost, so a re-spot lands in the same world the end positions are read
 * from.
 */
#include "rules/ShotJudge.h"

#include <algorithm>
#include <cmath>

#include "rules/EightBallRules.h"

namespace rl::rules {

using physics::Vec3;

physics::TableGeometry tableGeometry() {
  physics::TableGeometry g;
  g.railEntrance = Vec3(kRailTop);
  g.railEnd = Vec3(kRailBottom);
  return g;
}

physics::Table buildTableWorld(physics::World& world) {
  physics::Table t = physics::buildStandardTable(world, tableGeometry());
  // Until the first-contact correction has run, the cue ball sits on its own layer; it must still
  // collide with the object balls from there.
  world.setLayerCollision(kBallLayer, kArmedCueBallLayer, true);
  return t;
}

std::string ballTag(std::size_t index) { return index == 0 ? "WhiteBall" : "Ball" + std::to_string(index); }

physics::BallDesc tableBall(std::size_t index, Vector3 position) {
  physics::BallDesc d;
  d.position = Vec3(position);
  d.radius = kBallRadius;
  d.mass = kBallMass;
  d.material = {0.06, 0.95};
  d.layer = kBallLayer;
  d.tag = ballTag(index);
  d.userData = index + 1;
  // Holds the ball at the cloth's height, which onCloth tests; only a drop releases it.
  d.constraints = physics::kFreezePositionZ;
  d.maxAngularVelocity = kBallSpinCapF;
  d.sleepLinearSq = 0.005f;
  d.sleepAngular = 0.25f;
  return d;
}

namespace {
// Layer 0 and the balls' layer. The armed cue ball's layer is left out, so the correction's sweep
// can't be stopped by the cue ball's own body.
constexpr std::uint32_t kGuideMask = (1u << 0) | (1u << kBallLayer);
constexpr std::uint64_t kSwitchOffTicks = 320;  // a dropped ball's body goes 1 s after its drop
const physics::Material kDropMaterial{0.2, 0.3};

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// One ball as the scene's components keep it: its body's id is its index.
struct Ball {
  bool active = true;    // in play (not dropping)
  bool objectOn = true;  // the cue ball's object goes off a second after its drop
  bool potted = false;
  Vector3 previous;  // the pass-through guard's last position
  // place() counts up placements and guard() catches placementsSeen up; a difference means the
  // ball was put somewhere since the last guard, so its jump is no movement to sweep.
  std::uint64_t placements = 0, placementsSeen = 0;
  // Tick of a drop whose switch-off is still due; -1 when none is.
  std::int64_t dropTick = -1;
};

// The simulated table and its referee's host in one. Only the host calls that change the balls or
// the frame do anything; banners, sounds, turns and events are empty.
class Shot : public RuleHost {
 public:
  physics::World world;
  std::array<Ball, kBallCount> balls;
  FrameState frame;
  MatchFacts facts;
  std::vector<int> dropped;
  std::uint64_t tick = 0;
  // The first-contact correction, armed by the strike.
  bool armed = false;
  Vector3 initShotPos, shotDirection, contactPoint;
  physics::World::RepeatedCast contactCast;

  // Balls are added in index order, cue ball first, because the rest of the class uses a ball's
  // index as its body id.
  explicit Shot(const TableState& t) : world(physics::WorldSettings{}) {
    world.setTick(kFixedStep);
    buildTableWorld(world);
    facts.offline = t.offline;
    frame.ownSolids = t.shooterOwnsSolids;
    frame.playersHaveTypes = t.groupsAssigned;
    frame.ballsStruck = !t.breakShot;
    frame.calledPocketID = t.calledPocket;
    frame.calledPocket = true;
    frame.callPocketBlack = t.callPocketBlack;
    frame.callPocketAll = t.callPocketAll;
    // offlinePlayerTurn starts at its default of 1, so the shooter is player 1 and the group goes
    // into player 1's field as well.
    frame.offlinePlayer1OwnSolid = t.shooterOwnsSolids;
    for (std::size_t i = 0; i < kBallCount; ++i) {
      world.addBall(tableBall(i, t.positions[i]));
      Ball& b = balls[i];
      b.previous = t.positions[i];
      if (!t.potted[i]) continue;
      b.active = false;
      // The cue ball is never marked potted, only inactive and switched off, since it can come
      // back into play.
      b.potted = i != 0;
      b.objectOn = i != 0;
      world.setEnabled(static_cast<physics::BodyId>(i), false);
    }
    for (std::size_t n = 1; n < kBallCount; ++n) {
      if (!t.potted[n]) continue;
      // The 8 counts for neither group: with 3, 8 and 12 down, both counters start at 1.
      if (n < 8) frame.solidsPotted += 1;
      if (n > 8) frame.stripesPotted += 1;
    }
    // A placement by the shooter wins over the centre spot, and also moves a cue ball that was
    // still on the table.
    if (t.cueBallPlaced) {
      bringBackCueBall();
      place(0, *t.cueBallPlaced);
    } else if (t.potted[0]) {
      respotCueBall(true);
    }
  }

  Vector3 position(std::size_t i) const { return world.position(static_cast<physics::BodyId>(i)).toFloat(); }
  Vector3 velocity(std::size_t i) const { return world.velocity(static_cast<physics::BodyId>(i)).toFloat(); }
  void place(std::size_t i, Vector3 p) {
    ++balls[i].placements;
    world.setPosition(static_cast<physics::BodyId>(i), Vec3(p));
  }
  bool enabled(std::size_t i) const { return world.enabled(static_cast<physics::BodyId>(i)); }

  bool cueInPlay() const {
    const Ball& c = balls[0];
    return c.objectOn && c.active && enabled(0) && onCloth(position(0), {});
  }
  // Rest means exactly zero speed and spin in floats. Dropping balls are skipped, so a shot can
  // end while a potted ball is still falling.
  bool atRest() const {
    for (std::size_t i = 0; i < kBallCount; ++i) {
      const auto id = static_cast<physics::BodyId>(i);
      if (!balls[i].active || !balls[i].objectOn || !enabled(i)) continue;
      if (world.velocity(id).toFloat() != Vector3{} || world.angularVelocity(id).toFloat() != Vector3{}) return false;
    }
    return true;
  }

  void strike(const StrikeInput& s) {
    for (std::size_t i = 0; i < kBallCount; ++i)
      world.setMaxAngularVelocity(static_cast<physics::BodyId>(i), kBallSpinCapF);
    world.setVelocity(0, {});
    const Vector3 cue = position(0);
    const Vector3 line = s.impulse.normalized();
    // The contact point is worked out from the resting position, before the impulse. Without one
    // the cue ball stays on the ball layer and no correction follows.
    if (auto contact = firstContactPoint(world, cue, line, frame.playersHaveTypes, frame.ownSolids)) {
      armed = true;
      contactPoint = *contact;
      world.setLayer(0, kArmedCueBallLayer);
    }
    initShotPos = cue;
    shotDirection = line;
    world.applyImpulseAtPoint(0, Vec3(s.impulse), Vec3(s.at));
  }

  // The cue ball is put on the guide's contact point once the shot's line reaches something.
  void correctFirstContact() {
    if (!armed) return;
    const Vector3 now = position(0);
    const float travelled = Vector3::distance(initShotPos, now);
    if (travelled <= 0) return;
    // Sweeps the original line over the distance covered so far: with a contact 2 units away,
    // nothing is found until the cue ball has gone about that far. A trigger as the hit leaves the
    // correction armed for the next tick.
    auto hit = world.sphereCast(contactCast, Vec3(initShotPos), Vec3(shotDirection), kBallRadius, travelled, kGuideMask,
                                physics::TriggerQuery::Collide);
    if (hit && hit->object.tag != "WhiteBall" && !hit->isTrigger) {
      // Height is kept from the present position; going back to the ball layer and disarming make
      // this happen once a shot.
      place(0, {contactPoint.x, contactPoint.y, now.z});
      world.setLayer(0, kBallLayer);
      armed = false;
    }
  }

  // A ball that moved further than its radius in a tick is put back where a sweep meets a body.
  void guard(std::size_t i) {
    Ball& b = balls[i];
    const auto id = static_cast<physics::BodyId>(i);
    if (!b.objectOn || !enabled(i)) return;
    if (world.isSleeping(id) && b.placements == b.placementsSeen) return;
    Vector3 now = position(i);
    const Vector3 m = now - b.previous;
    const bool placed = b.placements != b.placementsSeen;
    b.placementsSeen = b.placements;
    // One radius a tick is 0.19 * 320 = 60.8 units/s; slower balls are left to the solver.
    if (!placed && m.sqrMagnitude() > kBallRadius * kBallRadius) {
      const Vector3 dir = m.normalized();
      auto hit = world.sphereCast(Vec3(b.previous), Vec3(dir), kBallRadius, m.magnitude(), 0xffffffffu,
                                  physics::TriggerQuery::Ignore);
      if (hit && !hit->isTrigger && hit->object.tag != ballTag(i)) {
        // Only the position is set back; the velocity stays, so the next step can produce the
        // collision.
        now = b.previous + dir * static_cast<float>(hit->distance);
        place(i, now);
      }
    }
    b.previous = now;
  }

  void drop(std::size_t i, bool objectBall) {
    Ball& b = balls[i];
    const auto id = static_cast<physics::BodyId>(i);
    b.active = false;
    if (objectBall) world.setMaterial(id, kDropMaterial);
    // The height must be released first, or the z speed set below could not take the ball off the
    // cloth. Its x and y speed carry on.
    world.setConstraints(id, physics::kFreezeNone);
    const Vector3 v = velocity(i);
    world.setVelocity(id, Vec3(Vector3{v.x, v.y, 5}));
    b.dropTick = static_cast<std::int64_t>(tick);
    dropped.push_back(static_cast<int>(i));
  }

  void triggerEntered(std::size_t i, std::string_view triggerTag) {
    Ball& b = balls[i];
    // A ball already potted, or a cue ball already dropping, is ignored, so passing another pocket
    // trigger doesn't record a second pot.
    if (b.potted || !contains(triggerTag, "Pot")) return;
    if (i == 0 && !b.active) return;
    const PocketEntry e = applyPocketEntry(frame, facts, ballTag(i), triggerTag, b.potted, true);
    if (e == PocketEntry::CueBall) {
      drop(i, false);
    } else if (e == PocketEntry::ObjectBall) {
      b.potted = true;
      drop(i, true);
    }
  }

  void dispatch() {
    struct Note {
      physics::EventKind kind;
      physics::ObjectKind aKind, bKind;
      std::uint32_t a, b;
      std::string aTag, bTag;
    };
    // Notifications are copied, tags included, before any is handled, because a drop changes the
    // world during the loop.
    std::vector<Note> notes;
    notes.reserve(world.notifications().size());
    for (const auto& c : world.notifications())
      notes.push_back(
          {c.kind, c.a.id.kind, c.b.id.kind, c.a.id.index, c.b.id.index, std::string(c.a.tag), std::string(c.b.tag)});
    for (const Note& n : notes) {
      if (n.kind == physics::EventKind::TriggerEnter && n.bKind == physics::ObjectKind::Body) {
        triggerEntered(n.b, n.aTag);
      } else if (n.kind == physics::EventKind::CollisionBegin && n.aKind == physics::ObjectKind::Body) {
        // The rules hear of a contact once per ball: two balls touching give two calls, side a
        // first, a cushion just one.
        applyContact(frame, ballTag(n.a), n.bTag, true);
        if (n.bKind == physics::ObjectKind::Body) applyContact(frame, ballTag(n.b), n.aTag, true);
      }
    }
  }

  void switchOffDropped() {
    for (std::size_t i = 0; i < kBallCount; ++i) {
      Ball& b = balls[i];
      // A ball dropped at tick 100 goes off at tick 420.
      if (b.dropTick < 0 || tick - static_cast<std::uint64_t>(b.dropTick) < kSwitchOffTicks) continue;
      b.dropTick = -1;
      if (i == 0) b.objectOn = false;
      world.setEnabled(static_cast<physics::BodyId>(i), false);
    }
  }

  void bringBackCueBall() {
    Ball& c = balls[0];
    c.active = c.objectOn = true;
    c.dropTick = -1;
    world.setEnabled(0, true);
  }

  // RuleHost: what the rules ask of the table, as far as it shapes the next shot.
  void hideAllControllers() override {}
  void playTableSound(int) override {}
  void showResultBanner(bool) override {}
  void showPottedBalls(bool ownSolid) override {
    if (!facts.offline) frame.ownSolids = ownSolid;
  }
  // Undoes what a drop did to the body: it may still be falling with its height released, so
  // speeds are cleared and the height frozen again before it is placed.
  void respotCueBall(bool centre) override {
    std::vector<Vector3> others;
    for (std::size_t n = 1; n < kBallCount; ++n) others.push_back(position(n));
    const Vector3 spot = respotPosition(centre, others);
    bringBackCueBall();
    world.setVelocity(0, {});
    world.setAngularVelocity(0, {});
    world.setConstraints(0, physics::kFreezePositionZ);
    world.setMaxAngularVelocity(0, kBallSpinCapF);
    place(0, spot);
  }
  bool cueBallOffTable() const override { return !cueInPlay(); }
  void markOpponentBallsStopped() override {}
  void startMyTurn(bool) override {}
  void startOpponentTurn() override {}
  void raiseBreakPlayed() override {}
  void raiseFrameWon() override {}
  void raiseFrameLost() override {}
  void raiseGroups(bool) override {}
};
}  // namespace

std::optional<Vector3> firstContactPoint(const physics::World& world, Vector3 cueBall, Vector3 direction,
                                         bool playersHaveTypes, bool shooterOwnsSolids) {
  auto hit =
      world.sphereCast(Vec3(cueBall), Vec3(direction), kBallRadius, 10.0f, kGuideMask, physics::TriggerQuery::Ignore);
  // A cushion's tag lacks "Ball", so a line that meets one first gives no point.
  if (!hit || !contains(hit->object.tag, "Ball")) return std::nullopt;
  if (isWrongBall(ballNumber(hit->object.tag), playersHaveTypes, shooterOwnsSolids)) return std::nullopt;
  // The hit distance is measured along direction, which must have unit length for this to be the
  // ball's centre at contact.
  return cueBall + direction * static_cast<float>(hit->distance);
}

Judgement judgeShot(const TableState& table, const StrikeInput& strike, const JudgeOptions& options) {
  Shot s(table);
  // As on the table, the balls have lain still for a tick at least before the cue meets them.
  s.world.step();
  // Recording begins after the settling step and before the strike, so the strike is part of it.
  if (options.record) options.record->begin(s.world);
  s.strike(strike);
  // The default 120 s gives 38400 ticks.
  const auto maxTicks = static_cast<std::uint64_t>(options.maxSeconds / kFixedStep);
  Judgement j;
  for (;;) {
    if (s.tick > 0) s.correctFirstContact();
    // Runs before the step, so it checks the movement of the step before, including a placement
    // the correction has just made.
    for (std::size_t i = 0; i < kBallCount; ++i) s.guard(i);
    s.world.step();
    ++s.tick;
    s.dispatch();
    s.switchOffDropped();
    if (s.atRest()) break;
    if (s.tick >= maxTicks) {
      // Out of time: the balls in play are put to sleep where they are and judged like any others.
      j.cameToRest = false;
      for (std::size_t i = 0; i < kBallCount; ++i)
        if (s.balls[i].active) s.world.sleep(static_cast<physics::BodyId>(i));
      break;
    }
  }
  // Closed before the judgement, so re-spots by the rules stay out of the recording.
  if (options.record) options.record->end(s.world);
  checkShot(s.frame, s.facts, s);
  const bool decided = s.facts.iWon || s.facts.iLost;
  // The next turn starts with the cue ball on the cloth: off it, it is a foul and in hand.
  if (!decided && !s.cueInPlay()) {
    // Catches a cue ball still off the cloth after the rules have had their say; a decided frame
    // leaves it there.
    s.respotCueBall(true);
    s.frame.wasFault = true;
  }
  for (std::size_t i = 0; i < kBallCount; ++i) {
    j.positions[i] = s.position(i);
    j.potted[i] = i == 0 ? !s.cueInPlay() : s.balls[i].potted;
  }
  j.pottedThisShot = s.dropped;
  j.foul = s.frame.wasFault;
  j.fault = s.frame.wasFault ? s.frame.faultMessage : std::string();
  j.result = !decided ? FrameResult::None : s.facts.iWon ? FrameResult::ShooterWon : FrameResult::ShooterLost;
  // A decided frame gives neither a kept turn nor ball in hand; otherwise exactly one of the two
  // is true.
  j.turnKept = !decided && !s.frame.wasFault;
  j.cueBallInHand = !decided && s.frame.wasFault;
  j.groupsAssigned = s.frame.playersHaveTypes;
  j.shooterOwnsSolids = s.frame.ownSolids;
  j.ticks = s.tick;
  j.frame = s.frame;
  return j;
}

}  // namespace rl::rules
