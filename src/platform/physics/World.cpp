/*
 * Holds the world's contents, takes changes from outside and advances everything by one fixed
 * tick. Setters note their change in the journal, if one is attached, and then alter the body;
 * apply feeds such entries back through the same setters. The step cuts the tick at each impact or
 * change of motion state, moves all bodies in closed form up to it, resolves it and searches
 * again. Rails, triggers, sleep and lasting contacts follow once the tick's motion is done.
 */
#include "platform/physics/World.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/physics/WorldDetail.h"

namespace rl::physics {

using namespace detail;

World::World(WorldSettings settings) : settings_(settings) {
  // All layers collide with one another until setLayerCollision clears a bit.
  for (auto& row : layerMatrix_) row = 0xffffffffu;
  reshapeFixed();
}

void World::reshapeFixed() {
  // One counter serves all worlds, so separately built worlds do not share a number and a
  // remembered cast cannot mistake one for the other. Relaxed order is enough, as only uniqueness
  // matters.
  static std::atomic<std::uint64_t> next{1};
  shapes_ = next.fetch_add(1, std::memory_order_relaxed);
}

void World::note(Mutation::Op op, std::uint32_t id, Vec3 a, Vec3 b, double x, double y, std::uint32_t u) {
  // The entry carries the count of completed steps, which tells playback before which step to
  // repeat the change.
  if (journal_.journal) journal_.journal->entries.push_back({steps_, op, id, a, b, x, y, u});
}

void World::setTick(double seconds) {
  // The engine sets its fixed step before every step; only a change is worth a line.
  if (seconds == settings_.tick) return;
  note(Mutation::Op::Tick, 0, {}, {}, seconds);
  settings_.tick = seconds;
}

void World::setBed(Bed bed) {
  // apply has no case for a new bed, ball, shape or rail, so these calls report through
  // noteReshaped instead of note. shapes_ stays as it is here because casts do not look at the
  // bed.
  noteReshaped();
  bed_ = std::move(bed);
}

void World::setLayerCollision(int layerA, int layerB, bool collide) {
  // layerB and the flag share one word, which apply takes apart again: layer 8 with collide set is
  // 0x108.
  note(Mutation::Op::LayerCollision, static_cast<std::uint32_t>(layerA), {}, {}, 0, 0,
       static_cast<std::uint32_t>(layerB) | (collide ? 0x100u : 0u));
  // Both directions are written to keep the matrix symmetric. Layers must lie in 0..31, the bits
  // of a row.
  auto set = [&](int a, int b) {
    if (collide) {
      layerMatrix_[a] |= 1u << b;
    } else {
      layerMatrix_[a] &= ~(1u << b);
    }
  };
  set(layerA, layerB);
  set(layerB, layerA);
}

BodyId World::addBall(const BallDesc& d) {
  noteReshaped();
  Body b;
  b.p = d.position;
  b.radius = d.radius;
  b.mass = d.mass;
  // Moment of inertia of a solid sphere, 2/5 m R^2.
  b.inertia = 0.4 * d.mass * d.radius * d.radius;
  b.material = d.material;
  b.layer = d.layer;
  b.mask = d.collisionMask;
  b.tag = d.tag;
  b.userData = d.userData;
  b.constraints = d.constraints;
  b.maxW = d.maxAngularVelocity;
  b.sleepLinearSq = d.sleepLinearSq;
  b.sleepAngular = d.sleepAngular;
  // Any mode but Rail would do here, since classify returns early for Rail and otherwise chooses
  // afresh.
  b.mode = Mode::Airborne;
  classify(b, 0.0);
  bodies_.push_back(std::move(b));
  // updateTriggers indexes these flags by body, so each trigger needs a slot for the new ball,
  // starting outside.
  for (auto& t : triggers_) t.inside.push_back(0);
  // Makes the next step run projectOverlaps even if nothing collides in it.
  placed_ = true;
  return static_cast<BodyId>(bodies_.size() - 1);
}

// Stores the cushion as a line in the plane plus a nose height, with direction, normal and box
// worked out once for the searches.
StaticId World::addSegment(const SegmentDesc& d) {
  noteReshaped();
  Segment s;
  s.a = d.a.xy();
  s.b = d.b.xy();
  Vec3 along = s.b - s.a;
  s.length = along.length();
  // The two ends must differ in plan, since this divides by their distance.
  s.dir = along / s.length;
  // The direction turned a quarter turn; which side it faces depends on the order of the ends.
  s.normal = {-s.dir.y, s.dir.x, 0};
  s.noseZ = d.noseZ;
  s.minX = std::min(s.a.x, s.b.x);
  s.maxX = std::max(s.a.x, s.b.x);
  s.minY = std::min(s.a.y, s.b.y);
  s.maxY = std::max(s.a.y, s.b.y);
  s.material = d.material;
  s.layer = d.layer;
  s.tag = d.tag;
  s.userData = d.userData;
  statics_.push_back(std::move(s));
  // Retires fixed hits remembered by earlier casts; the line below marks the cushion grid as out
  // of date too.
  reshapeFixed();
  grid_.built = false;
  return static_cast<StaticId>(statics_.size() - 1);
}

TriggerId World::addTrigger(const TriggerDesc& d) {
  noteReshaped();
  // Existing bodies all start as outside, so one already within the trigger is reported as
  // entering at the next update.
  triggers_.push_back({d.shape, d.centre, d.radius, d.zMin, d.zMax, d.layer, d.tag, d.userData,
                       std::vector<std::uint8_t>(bodies_.size(), 0)});
  reshapeFixed();
  return static_cast<TriggerId>(triggers_.size() - 1);
}

void World::addRail(const RailDesc& d) {
  noteReshaped();
  Vec3 along = d.end - d.entrance;
  // Entrance and end must differ: a zero direction would leave balls on the rail without any
  // motion.
  rails_.push_back({d.entrance, along.normalized(), along.length(), d.captureRadius, d.restitution});
}

const std::string& World::tag(ObjectId id) const {
  switch (id.kind) {
    case ObjectKind::Body:
      return bodies_[id.index].tag;
    case ObjectKind::Static:
      return statics_[id.index].tag;
    case ObjectKind::Trigger:
      break;
  }
  return triggers_[id.index].tag;
}

std::uintptr_t World::userData(ObjectId id) const {
  switch (id.kind) {
    case ObjectKind::Body:
      return bodies_[id.index].userData;
    case ObjectKind::Static:
      return statics_[id.index].userData;
    case ObjectKind::Trigger:
      break;
  }
  return triggers_[id.index].userData;
}

void World::setUserData(ObjectId id, std::uintptr_t data) {
  switch (id.kind) {
    case ObjectKind::Body:
      bodies_[id.index].userData = data;
      return;
    case ObjectKind::Static:
      statics_[id.index].userData = data;
      return;
    case ObjectKind::Trigger:
      triggers_[id.index].userData = data;
      return;
  }
}

// ---- body state ----------------------------------------------------------------------------

void World::setPosition(BodyId id, Vec3 p) {
  note(Mutation::Op::Position, id, p);
  Body& b = bodies_[id];
  b.p = p;
  b.sleeping = false;
  placed_ = true;
  // Placing a ball takes it off its rail. This must precede classify, which leaves Rail alone.
  if (b.mode == Mode::Rail) {
    b.mode = Mode::Airborne;
    b.rail = -1;
  }
  // Times count from the start of a tick, and step classifies again at 0 before moving anything.
  classify(b, 0.0);
}

void World::setVelocity(BodyId id, Vec3 v) {
  note(Mutation::Op::Velocity, id, v);
  Body& b = bodies_[id];
  b.v = v;
  b.sleeping = false;
  // On a rail only the component along it survives, and it must go into railV because stepRails
  // rebuilds b.v from that.
  if (b.mode == Mode::Rail) b.railV = dot(v, rails_[b.rail].dir);
}

void World::setAngularVelocity(BodyId id, Vec3 w) {
  note(Mutation::Op::AngularVelocity, id, w);
  Body& b = bodies_[id];
  b.w = w;
  clampSpin(b);
  b.sleeping = false;
}

void World::setMaxAngularVelocity(BodyId id, double radPerSecond) {
  note(Mutation::Op::MaxAngularVelocity, id, {}, {}, radPerSecond);
  bodies_[id].maxW = radPerSecond;
  clampSpin(bodies_[id]);
}

void World::applyImpulseAtPoint(BodyId id, Vec3 impulse, Vec3 worldPoint) {
  note(Mutation::Op::ImpulseAtPoint, id, impulse, worldPoint);
  Body& b = bodies_[id];
  // Noted above all the same, so a playback makes the same call and ignores it in the same way.
  if (!b.enabled) return;
  applyBodyImpulse(b, impulse, worldPoint - b.p);
  if (b.mode == Mode::Rail) b.railV = dot(b.v, rails_[b.rail].dir);
}

void World::sleep(BodyId id) {
  note(Mutation::Op::Sleep, id);
  sleepBody(bodies_[id]);
}

// Kept apart from sleep so that step can put a body to rest without a journal entry; a replayed
// step reaches that by itself.
void World::sleepBody(Body& b) {
  b.v = {};
  b.w = {};
  // Balls behind on the rail still use this speed in their collisions, so it must be zero too.
  b.railV = 0;
  b.sleeping = true;
  b.moving = false;
}

void World::wakeUp(BodyId id) {
  note(Mutation::Op::WakeUp, id);
  bodies_[id].sleeping = false;
}

void World::setSleepThresholds(BodyId id, double linearSq, double angular) {
  note(Mutation::Op::SleepThresholds, id, {}, {}, linearSq, angular);
  bodies_[id].sleepLinearSq = linearSq;
  bodies_[id].sleepAngular = angular;
}

void World::setConstraints(BodyId id, unsigned c) {
  note(Mutation::Op::Constraints, id, {}, {}, 0, 0, c);
  Body& b = bodies_[id];
  b.constraints = c;
  placed_ = true;
  // A ball held in z cannot follow a rail. It leaves Rail before classify runs, which then settles
  // between Bed and Planar.
  if (frozen(c, kFreezePositionZ) && b.mode == Mode::Rail) {
    b.mode = Mode::Planar;
    b.rail = -1;
  }
  b.sleeping = false;
  classify(b, 0.0);
}

void World::setLayer(BodyId id, int layer) {
  note(Mutation::Op::Layer, id, {}, {}, 0, 0, static_cast<std::uint32_t>(layer));
  bodies_[id].layer = layer;
}

void World::setCollisionMask(BodyId id, std::uint32_t mask) {
  note(Mutation::Op::CollisionMask, id, {}, {}, 0, 0, mask);
  bodies_[id].mask = mask;
}

void World::setMaterial(BodyId id, Material m) {
  note(Mutation::Op::Material, id, {}, {}, m.friction, m.restitution);
  bodies_[id].material = m;
}

void World::setTriggerPosition(TriggerId id, Vec3 centre) {
  note(Mutation::Op::TriggerPosition, id, centre);
  triggers_[id].centre = centre;
  // Triggers belong to the remembered fixed shapes, so moving one has to invalidate them.
  reshapeFixed();
}

void World::setEnabled(BodyId id, bool enabled) {
  note(Mutation::Op::Enabled, id, {}, {}, 0, 0, enabled ? 1u : 0u);
  Body& b = bodies_[id];
  b.enabled = enabled;
  // Keeps the body still until the next step classifies it. If disabled, its exits from triggers
  // are reported during that step.
  b.moving = false;
  placed_ = true;
}

// Worked out from the present velocities, not from b.state, since setVelocity and impulses change
// them without calling computeMotion. Slip is tested before speed, as there, so a ball that does
// both is Sliding.
MotionState World::motionState(BodyId id) const {
  const Body& b = bodies_[id];
  if (!b.enabled) return MotionState::Disabled;
  if (b.sleeping) return MotionState::Sleeping;
  switch (b.mode) {
    case Mode::Rail:
      return MotionState::OnRail;
    case Mode::Airborne:
      return MotionState::Airborne;
    case Mode::Planar:
      return MotionState::Planar;
    case Mode::Bed:
      break;
  }
  double ux = b.v.x + b.radius * b.w.y, uy = b.v.y - b.radius * b.w.x;
  if (ux * ux + uy * uy > kEpsSpeed * kEpsSpeed) return MotionState::Sliding;
  if (b.v.x * b.v.x + b.v.y * b.v.y > kEpsSpeed * kEpsSpeed) return MotionState::Rolling;
  if (b.w.z != 0) return MotionState::Spinning;
  return MotionState::Stationary;
}

void World::clampSpin(Body& b) const {
  double w2 = b.w.lengthSq();
  // Scaling the whole vector keeps the spin axis: (300, 400, 0) with a limit of 350 is multiplied
  // by 0.7 and becomes (210, 280, 0).
  if (w2 > b.maxW * b.maxW) b.w = b.w * (b.maxW / std::sqrt(w2));
}

Vec3 World::linearResponse(const Body& b, Vec3 impulse) const {
  Vec3 dv = impulse / b.mass;
  // The cloth carries whatever the impulse pushes into or lifts off the bed.
  if (b.mode == Mode::Bed || frozen(b.constraints, kFreezePositionZ)) dv.z = 0;
  if (frozen(b.constraints, kFreezePositionX)) dv.x = 0;
  if (frozen(b.constraints, kFreezePositionY)) dv.y = 0;
  return dv;
}

// Frozen axes take no spin, whatever the impulse; linearResponse does the same for velocity.
Vec3 World::angularResponse(const Body& b, Vec3 angularImpulse) const {
  Vec3 dw = angularImpulse / b.inertia;
  if (frozen(b.constraints, kFreezeRotationX)) dw.x = 0;
  if (frozen(b.constraints, kFreezeRotationY)) dw.y = 0;
  if (frozen(b.constraints, kFreezeRotationZ)) dw.z = 0;
  return dw;
}

// offset runs from the ball's centre to the contact point. Accelerations and tEnd are not
// refreshed here, so step calls computeMotion after resolving, and outside impulses wait for the
// next step's classify.
void World::applyBodyImpulse(Body& b, Vec3 impulse, Vec3 offset) {
  b.v += linearResponse(b, impulse);
  b.w += angularResponse(b, cross(offset, impulse));
  clampSpin(b);
  b.sleeping = false;
}

void World::apply(const Mutation& m) {
  using Op = Mutation::Op;
  // Going through the setters repeats their side effects too, such as waking the body, leaving a
  // rail or setting placed_.
  switch (m.op) {
    case Op::Position:
      setPosition(m.id, m.a);
      return;
    case Op::Velocity:
      setVelocity(m.id, m.a);
      return;
    case Op::AngularVelocity:
      setAngularVelocity(m.id, m.a);
      return;
    case Op::MaxAngularVelocity:
      setMaxAngularVelocity(m.id, m.x);
      return;
    case Op::ImpulseAtPoint:
      applyImpulseAtPoint(m.id, m.a, m.b);
      return;
    case Op::Sleep:
      sleep(m.id);
      return;
    case Op::WakeUp:
      wakeUp(m.id);
      return;
    case Op::SleepThresholds:
      setSleepThresholds(m.id, m.x, m.y);
      return;
    case Op::Constraints:
      setConstraints(m.id, m.u);
      return;
    case Op::Layer:
      setLayer(m.id, static_cast<int>(m.u));
      return;
    case Op::CollisionMask:
      setCollisionMask(m.id, m.u);
      return;
    case Op::Material:
      setMaterial(m.id, {m.x, m.y});
      return;
    case Op::Enabled:
      setEnabled(m.id, m.u != 0);
      return;
    case Op::TriggerPosition:
      setTriggerPosition(m.id, m.a);
      return;
    case Op::Tick:
      setTick(m.x);
      return;
    case Op::LayerCollision:
      setLayerCollision(static_cast<int>(m.id), static_cast<int>(m.u & 0xffu), (m.u & 0x100u) != 0);
      return;
  }
}

// ---- the tick ------------------------------------------------------------------------------

void World::step() {
  // Notifications live from one step to the next, so they have to be read before this call.
  notifications_.list.clear();
  hitThisTick_.clear();
  impactCounts_.clear();
  resting_.clear();
  const double h = settings_.tick;
  const std::size_t n = bodies_.size();
  // Picks up whatever the setters changed since the last step and restates each tEnd relative to
  // this tick's start.
  for (auto& b : bodies_) {
    if (participates(b)) classify(b, 0.0);
  }
  double t = 0;
  int events = 0;
  bool collisions = true;
  while (t < h) {
    double horizon = h;
    // Accelerations are constant only up to the first tEnd, so impacts are searched no further
    // than that moment.
    for (const auto& b : bodies_) {
      if (participates(b) && b.moving && b.tEnd < horizon) horizon = b.tEnd;
    }
    // A tEnd that rounding has left slightly in the past must not move time backwards.
    if (horizon < t) horizon = t;
    double best = horizon - t;
    bool impact = false;
    // Every impact within the simultaneity tolerance of the earliest one is resolved at its
    // instant, whichever body indices they involve: ties are not broken by numbering.
    candidates_.clear();
    // Roots are searched up to the same horizon whatever was found before in the scan: a root's
    // last bits depend on its search interval, and the scan order must not reach them.
    const double reachFor = best + kSimultaneous;
    if (collisions) {
      boxes_.resize(n);
      for (std::uint32_t i = 0; i < n; ++i) {
        if (participates(bodies_[i])) boxes_[i] = sweptBox(bodies_[i], best);
      }
      for (std::uint32_t i = 0; i < n; ++i) {
        const Body& A = bodies_[i];
        if (!participates(A)) continue;
        for (std::uint32_t j = i + 1; j < n; ++j) {
          const Body& B = bodies_[j];
          // Two still bodies cannot meet, and boxes that do not overlap rule out a meeting before
          // the horizon; both tests spare the costly root search.
          if (!participates(B) || (!A.moving && !B.moving) || !boxes_[i].overlaps(boxes_[j]) || !collides(A, B))
            continue;
          if (!resting_.empty() && isResting({i, j})) continue;
          double tc = pairImpact(A, B, reachFor);
          if (tc < 0 || tc > best + kSimultaneous) continue;
          // Part -1 marks a ball pair; the loops below tell pairs from cushions by its sign.
          candidates_.push_back({tc, i, j, -1});
          // An impact counts only when strictly before the horizon. One that falls on it waits
          // until the state change is done, and the next search starts from there.
          if (tc < best) {
            best = tc;
            impact = true;
          }
        }
        // Cushions are tested only for moving balls in Bed or Planar mode; a ball in flight passes
        // over them.
        if (!A.moving || (A.mode != Mode::Bed && A.mode != Mode::Planar)) continue;
        staticsNear(boxes_[i], near_);
        for (std::uint32_t k : near_) {
          const Segment& S = statics_[k];
          if (!collides(A, S.layer)) continue;
          if (!resting_.empty() && isResting({i, kStaticBit | k})) continue;
          int p = 0;
          double tc = segmentImpact(A, S, reachFor, p);
          if (tc < 0 || tc > best + kSimultaneous) continue;
          candidates_.push_back({tc, i, k, p});
          if (tc < best) {
            best = tc;
            impact = true;
          }
        }
      }
    }
    // Every body advances by the same time, so all positions belong to one instant when the impact
    // is resolved.
    for (auto& b : bodies_) {
      if (participates(b)) advance(b, best);
    }
    if (!impact) {
      // Assigned, not summed, so that the body whose tEnd set the horizon passes the comparison
      // below exactly.
      t = horizon;
      for (auto& b : bodies_) {
        if (participates(b) && b.moving && b.tEnd <= t) transition(b, t);
      }
      continue;
    }
    t += best;
    // Ball-ball impacts first, as one simultaneous set, then the cushions of this instant.
    simultaneous_.clear();
    for (const Candidate& c : candidates_) {
      // Tested again because best may have shrunk after a candidate was stored; those now too late
      // are found anew in the next pass.
      if (c.part < 0 && c.t <= best + kSimultaneous) simultaneous_.push_back({c.a, c.b});
    }
    for (const PairKey& k : simultaneous_) countImpact(k);
    // A single pair has a direct solution, while several at one instant are solved together so
    // that their order does not matter.
    if (simultaneous_.size() == 1) {
      resolvePair(simultaneous_[0].a, simultaneous_[0].b);
    } else if (!simultaneous_.empty()) {
      resolveSimultaneous(simultaneous_);
    }
    for (const Candidate& c : candidates_) {
      if (c.part < 0 || c.t > best + kSimultaneous) continue;
      countImpact({c.a, kStaticBit | c.b});
      resolveSegment(c.a, c.b, c.part);
    }
    for (const Candidate& c : candidates_) {
      if (c.t > best + kSimultaneous) continue;
      // New velocities need new accelerations and a new tEnd. Bodies that were not hit keep
      // theirs, which still hold after advance.
      computeMotion(bodies_[c.a], t);
      if (c.part < 0) computeMotion(bodies_[c.b], t);
    }
    // Bounds the work in a crowded tick: past the limit the remaining time runs without collision
    // search, and separateOverlaps is called afterwards.
    if (++events >= settings_.maxEventsPerTick && collisions) collisions = false;
  }
  settleResting();
  if (!collisions) separateOverlaps(h);
  if (events > 0 || placed_) projectOverlaps();
  placed_ = false;

  for (auto& b : bodies_) {
    if (!b.enabled || b.mode == Mode::Rail) continue;
    bool free = !frozen(b.constraints, kFreezePositionZ);
    // A free ball whose centre has left the cloth or entered a hole starts to fall; changing it
    // here lets a rail catch it in this same tick.
    if (b.mode == Mode::Bed && free && !overBed(b)) b.mode = Mode::Airborne;
    // Positive z is down, so the floor is reached from smaller values. The ball is put to sleep
    // there.
    if (b.mode == Mode::Airborne && b.p.z >= bed_.floorZ) {
      b.p.z = bed_.floorZ;
      sleepBody(b);
      continue;
    }
    if (!free || b.mode == Mode::Bed) continue;
    for (std::size_t r = 0; r < rails_.size(); ++r) {
      const Rail& rail = rails_[r];
      // Nearest point of the rail to the ball's centre, clamped to the rail's ends.
      double s = std::clamp(dot(b.p - rail.entrance, rail.dir), 0.0, rail.length);
      if ((rail.entrance + rail.dir * s - b.p).lengthSq() <= sq(rail.captureRadius)) {
        b.mode = Mode::Rail;
        b.rail = static_cast<int>(r);
        b.railS = s;
        // Only speed along the rail is kept. The first rail within reach takes the ball.
        b.railV = dot(b.v, rail.dir);
        break;
      }
    }
  }
  // Rails go before triggers, because stepRails writes the positions that the trigger tests read.
  stepRails();
  updateTriggers();
  for (auto& b : bodies_) {
    // A threshold of zero or less turns sleeping off for the body.
    if (!b.enabled || b.sleeping || b.sleepLinearSq <= 0) continue;
    // Only a supported body may sleep: gravity would move the others on.
    if (b.mode == Mode::Airborne || (b.mode == Mode::Rail && !b.railBlocked)) continue;
    // The linear limit is a squared speed and the angular one is not; both must be undercut.
    if (b.v.lengthSq() < b.sleepLinearSq && b.w.length() < b.sleepAngular) {
      sleepBody(b);
    }
  }
  // Contacts are measured last, when no position will change any more in this tick.
  updateTouching();
  time_ += h;
  ++steps_;
}

}  // namespace rl::physics
