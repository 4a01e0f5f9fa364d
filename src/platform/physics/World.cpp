#include "platform/physics/World.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/Roots.h"

namespace rl::physics {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Below these a slip or a speed is numerical dust: the state is taken as ended.
constexpr double kEpsSpeed = 1e-9;
// Contacts closer than this at the end of a tick persist (no new collision-begin).
constexpr double kTouchSlack = 1e-5;
// Below this approach speed a ball in the rail rests on what is ahead instead of bouncing.
constexpr double kRailResting = 0.05;
// Impacts this close in time are one event.
constexpr double kSimultaneous = 1e-12;

double sq(double x) { return x * x; }

// A bound on how far a body can move along one axis in time h.
double reach(double v, double a, double h) { return std::fabs(v) * h + 0.5 * std::fabs(a) * h * h; }

bool frozen(unsigned c, Constraint f) { return (c & f) != 0; }

}  // namespace

World::World(WorldSettings settings) : settings_(settings) {
  for (auto& row : layerMatrix_) row = 0xffffffffu;
}

void World::setLayerCollision(int layerA, int layerB, bool collide) {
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

bool World::layersCollide(int layerA, int layerB) const { return (layerMatrix_[layerA] >> layerB) & 1u; }

BodyId World::addBall(const BallDesc& d) {
  Body b;
  b.p = d.position;
  b.radius = d.radius;
  b.mass = d.mass;
  b.inertia = 0.4 * d.mass * d.radius * d.radius;
  b.material = d.material;
  b.layer = d.layer;
  b.tag = d.tag;
  b.userData = d.userData;
  b.constraints = d.constraints;
  b.maxW = d.maxAngularVelocity;
  b.sleepLinearSq = d.sleepLinearSq;
  b.sleepAngular = d.sleepAngular;
  b.mode = Mode::Airborne;
  classify(b, 0.0);
  bodies_.push_back(std::move(b));
  for (auto& t : triggers_) t.inside.push_back(0);
  return static_cast<BodyId>(bodies_.size() - 1);
}

StaticId World::addSegment(const SegmentDesc& d) {
  Segment s;
  s.a = d.a.xy();
  s.b = d.b.xy();
  Vec3 along = s.b - s.a;
  s.length = along.length();
  s.dir = along / s.length;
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
  return static_cast<StaticId>(statics_.size() - 1);
}

TriggerId World::addTrigger(const TriggerDesc& d) {
  triggers_.push_back({d.shape, d.centre, d.radius, d.zMin, d.zMax, d.layer, d.tag, d.userData,
                       std::vector<std::uint8_t>(bodies_.size(), 0)});
  return static_cast<TriggerId>(triggers_.size() - 1);
}

void World::addRail(const RailDesc& d) {
  Vec3 along = d.end - d.entrance;
  rails_.push_back({d.entrance, along.normalized(), along.length(), d.captureRadius, d.restitution});
}

const std::string& World::tag(ObjectId id) const {
  switch (id.kind) {
    case ObjectKind::Body: return bodies_[id.index].tag;
    case ObjectKind::Static: return statics_[id.index].tag;
    case ObjectKind::Trigger: break;
  }
  return triggers_[id.index].tag;
}

std::uintptr_t World::userData(ObjectId id) const {
  switch (id.kind) {
    case ObjectKind::Body: return bodies_[id.index].userData;
    case ObjectKind::Static: return statics_[id.index].userData;
    case ObjectKind::Trigger: break;
  }
  return triggers_[id.index].userData;
}

// ---- body state ----------------------------------------------------------------------------

void World::setPosition(BodyId id, Vec3 p) {
  Body& b = bodies_[id];
  b.p = p;
  b.sleeping = false;
  if (b.mode == Mode::Rail) {
    b.mode = Mode::Airborne;
    b.rail = -1;
  }
  classify(b, 0.0);
}

void World::setVelocity(BodyId id, Vec3 v) {
  Body& b = bodies_[id];
  b.v = v;
  b.sleeping = false;
  if (b.mode == Mode::Rail) b.railV = dot(v, rails_[b.rail].dir);
}

void World::setAngularVelocity(BodyId id, Vec3 w) {
  Body& b = bodies_[id];
  b.w = w;
  clampSpin(b);
  b.sleeping = false;
}

void World::setMaxAngularVelocity(BodyId id, double radPerSecond) {
  bodies_[id].maxW = radPerSecond;
  clampSpin(bodies_[id]);
}

void World::applyImpulseAtPoint(BodyId id, Vec3 impulse, Vec3 worldPoint) {
  Body& b = bodies_[id];
  if (!b.enabled) return;
  applyBodyImpulse(b, impulse, worldPoint - b.p);
  if (b.mode == Mode::Rail) b.railV = dot(b.v, rails_[b.rail].dir);
}

void World::sleep(BodyId id) {
  Body& b = bodies_[id];
  b.v = {};
  b.w = {};
  b.railV = 0;
  b.sleeping = true;
  b.moving = false;
}

void World::wakeUp(BodyId id) { bodies_[id].sleeping = false; }

void World::setSleepThresholds(BodyId id, double linearSq, double angular) {
  bodies_[id].sleepLinearSq = linearSq;
  bodies_[id].sleepAngular = angular;
}

void World::setConstraints(BodyId id, unsigned c) {
  Body& b = bodies_[id];
  b.constraints = c;
  if (frozen(c, kFreezePositionZ) && b.mode == Mode::Rail) {
    b.mode = Mode::Planar;
    b.rail = -1;
  }
  b.sleeping = false;
  classify(b, 0.0);
}

void World::setEnabled(BodyId id, bool enabled) {
  Body& b = bodies_[id];
  b.enabled = enabled;
  b.moving = false;
}

MotionState World::motionState(BodyId id) const {
  const Body& b = bodies_[id];
  if (!b.enabled) return MotionState::Disabled;
  if (b.sleeping) return MotionState::Sleeping;
  switch (b.mode) {
    case Mode::Rail: return MotionState::OnRail;
    case Mode::Airborne: return MotionState::Airborne;
    case Mode::Planar: return MotionState::Planar;
    case Mode::Bed: break;
  }
  double ux = b.v.x + b.radius * b.w.y, uy = b.v.y - b.radius * b.w.x;
  if (std::hypot(ux, uy) > kEpsSpeed) return MotionState::Sliding;
  if (std::hypot(b.v.x, b.v.y) > kEpsSpeed) return MotionState::Rolling;
  if (b.w.z != 0) return MotionState::Spinning;
  return MotionState::Stationary;
}

void World::clampSpin(Body& b) const {
  double w2 = b.w.lengthSq();
  if (w2 > b.maxW * b.maxW) b.w = b.w * (b.maxW / std::sqrt(w2));
}

void World::applyBodyImpulse(Body& b, Vec3 impulse, Vec3 offset) {
  Vec3 dv = impulse / b.mass;
  // The cloth carries whatever the impulse pushes into or lifts off the bed.
  if (b.mode == Mode::Bed || frozen(b.constraints, kFreezePositionZ)) dv.z = 0;
  if (frozen(b.constraints, kFreezePositionX)) dv.x = 0;
  if (frozen(b.constraints, kFreezePositionY)) dv.y = 0;
  b.v += dv;
  Vec3 dw = cross(offset, impulse) / b.inertia;
  if (frozen(b.constraints, kFreezeRotationX)) dw.x = 0;
  if (frozen(b.constraints, kFreezeRotationY)) dw.y = 0;
  if (frozen(b.constraints, kFreezeRotationZ)) dw.z = 0;
  b.w += dw;
  clampSpin(b);
  b.sleeping = false;
}

// ---- motion in closed form -----------------------------------------------------------------

bool World::overBed(const Body& b) const {
  if (b.p.x < bed_.xMin || b.p.x > bed_.xMax || b.p.y < bed_.yMin || b.p.y > bed_.yMax) return false;
  for (const auto& h : bed_.holes) {
    if (sq(b.p.x - h.x) + sq(b.p.y - h.y) < sq(h.radius)) return false;
  }
  return true;
}

void World::classify(Body& b, double now) {
  if (b.mode == Mode::Rail) return;
  bool atBed = std::fabs(b.p.z - bed_.ballZ) <= 1e-6;
  if (frozen(b.constraints, kFreezePositionZ)) {
    b.mode = atBed ? Mode::Bed : Mode::Planar;
  } else if (atBed && b.v.z >= 0 && overBed(b)) {
    b.mode = Mode::Bed;
    b.p.z = bed_.ballZ;
  } else {
    b.mode = Mode::Airborne;
  }
  computeMotion(b, now);
}

void World::computeMotion(Body& b, double now) {
  b.a = {};
  b.alpha = {};
  b.spinDecel = 0;
  b.tEnd = kInf;
  if (!b.enabled || b.sleeping) {
    b.moving = false;
    b.state = b.sleeping ? MotionState::Sleeping : MotionState::Disabled;
    return;
  }
  const double g = settings_.gravity, R = b.radius;
  const double k = R * b.mass / b.inertia;  // 5 / (2R) for a solid ball
  switch (b.mode) {
    case Mode::Bed: {
      b.v.z = 0;
      b.spinDecel = settings_.muSpin * g * k;
      double ux = b.v.x + R * b.w.y, uy = b.v.y - R * b.w.x;
      double us = std::hypot(ux, uy);
      double vs = std::hypot(b.v.x, b.v.y);
      if (us > kEpsSpeed) {
        // Friction opposes the slip; the slip keeps its direction and shrinks linearly.
        b.state = MotionState::Sliding;
        double f = settings_.muSlide * g;
        b.a = {-f * ux / us, -f * uy / us, 0};
        b.alpha = {-k * b.a.y, k * b.a.x, 0};
        if (f > 0) b.tEnd = now + us / ((1 + R * k) * f);
      } else if (vs > kEpsSpeed) {
        b.state = MotionState::Rolling;
        b.w.x = b.v.y / R;
        b.w.y = -b.v.x / R;
        double f = settings_.muRoll * g;
        b.a = {-f * b.v.x / vs, -f * b.v.y / vs, 0};
        b.alpha = {b.a.y / R, -b.a.x / R, 0};
        if (f > 0) b.tEnd = now + vs / f;
      } else {
        b.v.x = b.v.y = 0;
        b.w.x = b.w.y = 0;
        b.state = b.w.z != 0 ? MotionState::Spinning : MotionState::Stationary;
      }
      b.moving = us > kEpsSpeed || vs > kEpsSpeed || b.w.z != 0;
      break;
    }
    case Mode::Planar:
      b.state = MotionState::Planar;
      b.v.z = 0;
      b.moving = b.v.lengthSq() > 0 || b.w.lengthSq() > 0;
      break;
    case Mode::Airborne: {
      b.state = MotionState::Airborne;
      b.a = {0, 0, g};
      b.moving = true;
      double dz = bed_.ballZ - b.p.z;
      if (dz > 0 && overBed(b)) b.tEnd = now + (-b.v.z + std::sqrt(b.v.z * b.v.z + 2 * g * dz)) / g;
      break;
    }
    case Mode::Rail: b.state = MotionState::OnRail; b.moving = false; return;
  }
  unsigned c = b.constraints;
  if (frozen(c, kFreezePositionX)) b.v.x = b.a.x = 0;
  if (frozen(c, kFreezePositionY)) b.v.y = b.a.y = 0;
  if (frozen(c, kFreezeRotationX)) b.w.x = b.alpha.x = 0;
  if (frozen(c, kFreezeRotationY)) b.w.y = b.alpha.y = 0;
  if (frozen(c, kFreezeRotationZ)) b.w.z = b.spinDecel = 0;
}

void World::advance(Body& b, double dt) const {
  if (!b.moving || dt <= 0) return;
  b.p += b.v * dt + b.a * (0.5 * dt * dt);
  b.v += b.a * dt;
  b.w += b.alpha * dt;
  if (b.spinDecel > 0 && b.w.z != 0) {
    double dec = b.spinDecel * dt;
    b.w.z = std::fabs(b.w.z) <= dec ? 0.0 : b.w.z - std::copysign(dec, b.w.z);
  }
}

void World::transition(Body& b, double now) {
  const double R = b.radius;
  switch (b.state) {
    case MotionState::Sliding:  // slip has reached zero: roll
      b.w.x = b.v.y / R;
      b.w.y = -b.v.x / R;
      break;
    case MotionState::Rolling:  // stopped
      b.v.x = b.v.y = 0;
      b.w.x = b.w.y = 0;
      break;
    case MotionState::Airborne:  // landed on the cloth
      b.p.z = bed_.ballZ;
      b.v.z = 0;
      b.mode = Mode::Bed;
      break;
    default: break;
  }
  computeMotion(b, now);
}

// ---- impacts -------------------------------------------------------------------------------

double World::pairImpact(const Body& i, const Body& j, double h) const {
  Vec3 P = j.p - i.p, V = j.v - i.v, A = j.a - i.a;
  double D = i.radius + j.radius;
  if (std::fabs(P.x) - D > reach(V.x, A.x, h) || std::fabs(P.y) - D > reach(V.y, A.y, h) ||
      std::fabs(P.z) - D > reach(V.z, A.z, h)) {
    return -1;
  }
  double c[5] = {dot(P, P) - D * D, 2 * dot(P, V), dot(V, V) + dot(A, P), dot(A, V), 0.25 * dot(A, A)};
  return firstClosing(c, 4, h);
}

double World::contactRadius(const Body& b, const Segment& s) const {
  double dz = s.noseZ - b.p.z;
  double r2 = b.radius * b.radius - dz * dz;
  return r2 > 0 ? std::sqrt(r2) : -1.0;
}

double World::segmentImpact(const Body& b, const Segment& s, double h, int& part) const {
  double re = contactRadius(b, s);
  if (re <= 0) return -1;
  double rx = re + reach(b.v.x, b.a.x, h), ry = re + reach(b.v.y, b.a.y, h);
  if (b.p.x + rx < s.minX || b.p.x - rx > s.maxX || b.p.y + ry < s.minY || b.p.y - ry > s.maxY) return -1;
  Vec3 rel = (b.p - s.a).xy();
  double dn = dot(s.normal, rel);
  double sigma = dn >= 0 ? 1.0 : -1.0;
  double best = -1;
  double cl[3] = {sigma * dn - re, sigma * dot(s.normal, b.v), 0.5 * sigma * dot(s.normal, b.a)};
  double tl = firstClosing(cl, 2, h);
  if (tl >= 0) {
    double lam = dot(s.dir, rel + b.v * tl + b.a * (0.5 * tl * tl));
    if (lam >= 0 && lam <= s.length) {
      best = tl;
      part = 0;
    }
  }
  Vec3 V = -b.v.xy(), A = -b.a.xy();
  for (int e = 1; e <= 2; ++e) {
    Vec3 P = ((e == 1 ? s.a : s.b) - b.p).xy();
    double c[5] = {dot(P, P) - re * re, 2 * dot(P, V), dot(V, V) + dot(A, P), dot(A, V), 0.25 * dot(A, A)};
    double te = firstClosing(c, 4, best >= 0 ? best : h);
    if (te >= 0 && (best < 0 || te < best)) {
      best = te;
      part = e;
    }
  }
  return best;
}

// Friction at a ball-ball contact, limited by mu times the normal impulse J: it throws the
// object ball off the line of centres and trades spin.
void World::throwFriction(Body& A, Body& B, Vec3 n, double J) {
  Vec3 ra = n * A.radius, rb = n * -B.radius;
  Vec3 vrel = (A.v + cross(A.w, ra)) - (B.v + cross(B.w, rb));
  Vec3 s = vrel - n * dot(vrel, n);
  double slip = s.length();
  if (slip <= 0 || J <= 0) return;
  double K = 1 / A.mass + 1 / B.mass + A.radius * A.radius / A.inertia + B.radius * B.radius / B.inertia;
  double mu = settings_.speedDependentThrow ? 0.009951 + 0.108 * std::exp(-1.088 * slip * settings_.metresPerUnit)
                                            : 0.5 * (A.material.friction + B.material.friction);
  Vec3 P = s * -(std::min(slip / K, mu * J) / slip);
  applyBodyImpulse(A, P, ra);
  applyBodyImpulse(B, -P, rb);
  // Bed reactions can leave a residue of approach between balls at different heights.
  double after = dot(A.v - B.v, n);
  if (after > 0) {
    A.v -= n * (after * B.mass / (A.mass + B.mass));
    B.v += n * (after * A.mass / (A.mass + B.mass));
  }
}

void World::resolvePair(std::uint32_t ii, std::uint32_t jj) {
  Body& A = bodies_[ii];
  Body& B = bodies_[jj];
  Vec3 n = (B.p - A.p).normalized();
  double c = dot(A.v - B.v, n);
  double speed = (A.v - B.v).length();
  if (c > 0) {
    double e = 0.5 * (A.material.restitution + B.material.restitution);
    double J = (1 + e) * c / (1 / A.mass + 1 / B.mass);
    applyBodyImpulse(A, n * -J, {});
    applyBodyImpulse(B, n * J, {});
    throwFriction(A, B, n, J);
  }
  A.sleeping = B.sleeping = false;
  ++impacts_;
  noteCollision(ii, jj, A.p + n * A.radius, n, speed);
}

// Impacts at the same instant that share balls (the cue ball's object ball meeting two rack
// balls at once) are solved together: normal impulses iterated until every contact leaves at
// its restitution, so that a symmetric hit stays symmetric; then friction contact by contact.
void World::resolveSimultaneous(const std::vector<PairKey>& pairs) {
  struct Row { Body* A; Body* B; Vec3 n; double target, invM, lambda, speed; };
  std::vector<Row> rows;
  rows.reserve(pairs.size());
  for (const PairKey& k : pairs) {
    Body& A = bodies_[k.a];
    Body& B = bodies_[k.b];
    Vec3 n = (B.p - A.p).normalized();
    double e = 0.5 * (A.material.restitution + B.material.restitution);
    rows.push_back({&A, &B, n, -e * std::max(0.0, dot(A.v - B.v, n)), 1 / A.mass + 1 / B.mass, 0.0,
                    (A.v - B.v).length()});
  }
  for (int it = 0; it < 64; ++it) {
    double change = 0;
    for (Row& r : rows) {
      double approach = dot(r.A->v - r.B->v, r.n);
      double lambda = std::max(0.0, r.lambda + (approach - r.target) / r.invM);
      double d = lambda - r.lambda;
      if (d == 0) continue;
      r.lambda = lambda;
      applyBodyImpulse(*r.A, r.n * -d, {});
      applyBodyImpulse(*r.B, r.n * d, {});
      change = std::max(change, std::fabs(d) * r.invM);
    }
    if (change < 1e-12) break;
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Row& r = rows[i];
    throwFriction(*r.A, *r.B, r.n, r.lambda);
    r.A->sleeping = r.B->sleeping = false;
    ++impacts_;
    noteCollision(pairs[i].a, pairs[i].b, r.A->p + r.n * r.A->radius, r.n, r.speed);
  }
}

void World::resolveSegment(std::uint32_t ii, std::uint32_t k, int part) {
  Body& b = bodies_[ii];
  const Segment& s = statics_[k];
  double re = contactRadius(b, s);
  Vec3 nh;
  if (part == 0) {
    nh = dot(s.normal, (b.p - s.a).xy()) >= 0 ? -s.normal : s.normal;
  } else {
    nh = ((part == 1 ? s.a : s.b) - b.p).xy().normalized();
  }
  // The nose touches the ball above its centre: the normal tilts out of the bed plane.
  Vec3 r = nh * re + Vec3{0, 0, s.noseZ - b.p.z};
  Vec3 n = r / b.radius;
  double speed = b.v.length();
  Vec3 vc = b.v + cross(b.w, r);
  double c = dot(vc, n);
  if (c > 0) {
    // Han (2005) kind: restitution on the normal, Coulomb friction on the slip, sticking when
    // friction is enough to stop it; the bed takes the vertical part.
    double Pn = (1 + s.material.restitution) * b.mass * c;
    Vec3 slipV = vc - n * c;
    double slip = slipV.length();
    Vec3 P = n * -Pn;
    if (slip > 0) {
      double K = 1 / b.mass + b.radius * b.radius / b.inertia;
      P -= slipV * (std::min(slip / K, s.material.friction * Pn) / slip);
    }
    applyBodyImpulse(b, P, r);
  }
  double out = dot(b.v, nh);
  if (out > 0) b.v -= nh * out;
  b.sleeping = false;
  ++impacts_;
  noteCollision(ii, kStaticBit | k, b.p + r, n, speed);
}

void World::noteCollision(std::uint32_t i, std::uint32_t other, Vec3 point, Vec3 normal, double speed) {
  PairKey key{i, other};
  if (std::find(hitThisTick_.begin(), hitThisTick_.end(), key) != hitThisTick_.end()) return;
  hitThisTick_.push_back(key);
  if (std::find(touching_.begin(), touching_.end(), key) != touching_.end()) return;
  ObjectId a{ObjectKind::Body, i};
  ObjectId b = (other & kStaticBit) ? ObjectId{ObjectKind::Static, other & ~kStaticBit}
                                    : ObjectId{ObjectKind::Body, other};
  notifications_.list.push_back({EventKind::CollisionBegin, ref(a), ref(b), point, normal, speed});
}

void World::separatePair(Body& A, Body& B) {
  Vec3 d = B.p - A.p;
  if (A.mode == Mode::Bed && B.mode == Mode::Bed) d.z = 0;
  double D = A.radius + B.radius, dist = d.length();
  if (dist == 0) return;
  Vec3 nn = d / dist;
  if (dist < D) {
    double push = D - dist + 1e-12;
    double wa = B.mass / (A.mass + B.mass);
    A.p -= nn * (push * wa);
    B.p += nn * (push * (1 - wa));
  }
  double c = dot(A.v - B.v, nn);
  if (c > 0) {
    A.v -= nn * (c * B.mass / (A.mass + B.mass));
    B.v += nn * (c * A.mass / (A.mass + B.mass));
  }
}

void World::separateFromSegment(Body& A, const Segment& s) {
  double re = contactRadius(A, s);
  if (re <= 0) return;
  Vec3 rel = (A.p - s.a).xy();
  double lam = std::clamp(dot(rel, s.dir), 0.0, s.length);
  Vec3 d = rel - s.dir * lam;
  double dist = d.length();
  if (dist == 0) return;
  Vec3 nn = d / dist;
  if (dist < re) A.p += nn * (re - dist + 1e-12);
  double in = dot(A.v, nn);
  if (in < 0) A.v -= nn * in;
}

bool World::isResting(PairKey k) const { return std::find(resting_.begin(), resting_.end(), k) != resting_.end(); }

void World::countImpact(PairKey k) {
  for (auto& [key, n] : impactCounts_) {
    if (key == k) {
      // A pair meeting again and again inside one tick is a pushing contact (a ball driving a
      // row, a ball pressed to a cushion): it is held apart at the end of the tick instead.
      if (++n == 3) resting_.push_back(k);
      return;
    }
  }
  impactCounts_.push_back({k, 1});
}

void World::settleResting() {
  for (const PairKey& k : resting_) {
    Body& A = bodies_[k.a];
    if (k.b & kStaticBit) {
      separateFromSegment(A, statics_[k.b & ~kStaticBit]);
    } else {
      separatePair(A, bodies_[k.b]);
    }
  }
}

// Last resort when a frozen cluster would eat the tick: push overlaps apart and remove the
// approach, inelastically, in index order.
void World::separateOverlaps(double now) {
  const std::size_t n = bodies_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Body& A = bodies_[i];
    if (!participates(A)) continue;
    for (std::size_t j = i + 1; j < n; ++j) {
      Body& B = bodies_[j];
      if (!participates(B) || !layersCollide(A.layer, B.layer)) continue;
      if ((B.p - A.p).length() < A.radius + B.radius) separatePair(A, B);
    }
    for (const Segment& s : statics_) {
      if (layersCollide(A.layer, s.layer)) separateFromSegment(A, s);
    }
    computeMotion(A, now);
  }
}

// ---- the tick ------------------------------------------------------------------------------

void World::step() {
  notifications_.list.clear();
  hitThisTick_.clear();
  impactCounts_.clear();
  resting_.clear();
  const double h = settings_.tick;
  const std::size_t n = bodies_.size(), ns = statics_.size();
  for (auto& b : bodies_) {
    if (participates(b)) classify(b, 0.0);
  }
  double t = 0;
  int events = 0;
  bool collisions = true;
  while (t < h) {
    double horizon = h;
    for (const auto& b : bodies_) {
      if (participates(b) && b.moving && b.tEnd < horizon) horizon = b.tEnd;
    }
    if (horizon < t) horizon = t;
    double best = horizon - t;
    int kind = 0, part = 0;
    std::uint32_t bi = 0, bj = 0;
    simultaneous_.clear();
    if (collisions) {
      for (std::uint32_t i = 0; i < n; ++i) {
        const Body& A = bodies_[i];
        if (!participates(A)) continue;
        for (std::uint32_t j = i + 1; j < n; ++j) {
          const Body& B = bodies_[j];
          if (!participates(B) || (!A.moving && !B.moving) || !layersCollide(A.layer, B.layer)) continue;
          if (!resting_.empty() && isResting({i, j})) continue;
          double tc = pairImpact(A, B, best + kSimultaneous);
          if (tc < 0) continue;
          if (tc < best - kSimultaneous) simultaneous_.clear();
          if (tc <= best + kSimultaneous) simultaneous_.push_back({i, j});
          if (tc < best) {
            best = tc;
            kind = 1;
            bi = i;
            bj = j;
          }
        }
        if (!A.moving || (A.mode != Mode::Bed && A.mode != Mode::Planar)) continue;
        for (std::uint32_t k = 0; k < ns; ++k) {
          const Segment& S = statics_[k];
          if (!layersCollide(A.layer, S.layer)) continue;
          if (!resting_.empty() && isResting({i, kStaticBit | k})) continue;
          int p = 0;
          double tc = segmentImpact(A, S, best, p);
          if (tc >= 0 && tc < best) {
            best = tc;
            kind = 2;
            bi = i;
            bj = k;
            part = p;
          }
        }
      }
    }
    for (auto& b : bodies_) {
      if (participates(b)) advance(b, best);
    }
    if (kind == 0) {
      t = horizon;
      for (auto& b : bodies_) {
        if (participates(b) && b.moving && b.tEnd <= t) transition(b, t);
      }
      continue;
    }
    t += best;
    if (kind == 1) {
      // Keep the impacts at this same instant that share a ball with the earliest one.
      std::size_t keep = 0;
      for (const PairKey& k : simultaneous_) {
        bool shares = k.a == bi || k.b == bi || k.a == bj || k.b == bj;
        if (shares && pairImpact(bodies_[k.a], bodies_[k.b], kSimultaneous) >= 0) simultaneous_[keep++] = k;
      }
      simultaneous_.resize(keep);
      if (simultaneous_.size() <= 1) {
        countImpact({bi, bj});
        resolvePair(bi, bj);
        computeMotion(bodies_[bi], t);
        computeMotion(bodies_[bj], t);
      } else {
        for (const PairKey& k : simultaneous_) countImpact(k);
        resolveSimultaneous(simultaneous_);
        for (const PairKey& k : simultaneous_) {
          computeMotion(bodies_[k.a], t);
          computeMotion(bodies_[k.b], t);
        }
      }
    } else {
      countImpact({bi, kStaticBit | bj});
      resolveSegment(bi, bj, part);
      computeMotion(bodies_[bi], t);
    }
    if (++events >= settings_.maxEventsPerTick && collisions) collisions = false;
  }
  settleResting();
  if (!collisions) separateOverlaps(h);

  for (auto& b : bodies_) {
    if (!b.enabled || b.mode == Mode::Rail) continue;
    bool free = !frozen(b.constraints, kFreezePositionZ);
    if (b.mode == Mode::Bed && free && !overBed(b)) b.mode = Mode::Airborne;
    if (b.mode == Mode::Airborne && b.p.z >= bed_.floorZ) {
      b.p.z = bed_.floorZ;
      sleep(static_cast<BodyId>(&b - bodies_.data()));
      continue;
    }
    if (!free || b.mode == Mode::Bed) continue;
    for (std::size_t r = 0; r < rails_.size(); ++r) {
      const Rail& rail = rails_[r];
      double s = std::clamp(dot(b.p - rail.entrance, rail.dir), 0.0, rail.length);
      if ((rail.entrance + rail.dir * s - b.p).lengthSq() <= sq(rail.captureRadius)) {
        b.mode = Mode::Rail;
        b.rail = static_cast<int>(r);
        b.railS = s;
        b.railV = dot(b.v, rail.dir);
        break;
      }
    }
  }
  stepRails();
  updateTriggers();
  for (auto& b : bodies_) {
    if (!b.enabled || b.sleeping || b.sleepLinearSq <= 0) continue;
    // Only a supported body may sleep: gravity would move the others on.
    if (b.mode == Mode::Airborne || (b.mode == Mode::Rail && !b.railBlocked)) continue;
    if (b.v.lengthSq() < b.sleepLinearSq && b.w.length() < b.sleepAngular) {
      sleep(static_cast<BodyId>(&b - bodies_.data()));
    }
  }
  updateTouching();
  time_ += h;
  ++steps_;
}

void World::stepRails() {
  const double h = settings_.tick;
  std::vector<std::uint32_t> on;
  for (std::size_t r = 0; r < rails_.size(); ++r) {
    const Rail& rail = rails_[r];
    on.clear();
    for (std::uint32_t i = 0; i < bodies_.size(); ++i) {
      const Body& b = bodies_[i];
      if (b.enabled && b.mode == Mode::Rail && b.rail == static_cast<int>(r)) on.push_back(i);
    }
    if (on.empty()) continue;
    for (std::uint32_t i : on) {
      Body& b = bodies_[i];
      if (b.sleeping) continue;
      // A ball rolling down an incline accelerates at g sin(a) m R^2 / (I + m R^2).
      double acc = settings_.gravity * rail.dir.z * b.mass * b.radius * b.radius /
                   (b.inertia + b.mass * b.radius * b.radius);
      b.railV += acc * h;
      b.railS += b.railV * h;
    }
    // Nearest the closed end first; each ball stops at the end or against the one before it.
    std::stable_sort(on.begin(), on.end(),
                     [&](std::uint32_t x, std::uint32_t y) { return bodies_[x].railS > bodies_[y].railS; });
    const Body* prev = nullptr;
    for (std::uint32_t i : on) {
      Body& b = bodies_[i];
      double maxS = prev ? prev->railS - (prev->radius + b.radius) : rail.length - b.radius;
      if (b.railS > maxS) {
        b.railS = maxS;
        double ahead = prev ? prev->railV : 0.0;
        double approach = b.railV - ahead;
        if (approach > 0 && approach < kRailResting) {
          b.railV = ahead;  // resting on the stack: gravity alone presses it there
        } else if (approach > 0 && prev) {
          Body& p = bodies_[static_cast<std::size_t>(prev - bodies_.data())];
          double m1 = p.mass, m2 = b.mass, v1 = p.railV, v2 = b.railV, e = rail.restitution;
          p.railV = (m1 * v1 + m2 * v2 + m2 * e * (v2 - v1)) / (m1 + m2);
          b.railV = (m1 * v1 + m2 * v2 + m1 * e * (v1 - v2)) / (m1 + m2);
          p.sleeping = false;
        } else if (approach > 0) {
          b.railV = -rail.restitution * b.railV;
        }
      }
      b.railBlocked = b.railS >= maxS && (!prev || prev->railBlocked);
      if (b.railS < 0) {
        b.railS = 0;
        if (b.railV < 0) b.railV = -rail.restitution * b.railV;
      }
      prev = &b;
    }
    Vec3 down = (Vec3{0, 0, 1} - rail.dir * rail.dir.z).normalized();
    for (std::uint32_t i : on) {
      Body& b = bodies_[i];
      b.p = rail.entrance + rail.dir * b.railS;
      b.v = rail.dir * b.railV;
      b.w = cross(b.v, down) / b.radius;
    }
  }
}

void World::updateTriggers() {
  for (std::uint32_t t = 0; t < triggers_.size(); ++t) {
    Trigger& tr = triggers_[t];
    for (std::uint32_t i = 0; i < bodies_.size(); ++i) {
      const Body& b = bodies_[i];
      bool in = false;
      if (b.enabled && layersCollide(tr.layer, b.layer)) {
        double rr = tr.radius + b.radius;
        if (tr.shape == TriggerShape::Sphere) {
          in = (b.p - tr.centre).lengthSq() <= rr * rr;
        } else {
          in = sq(b.p.x - tr.centre.x) + sq(b.p.y - tr.centre.y) <= rr * rr && b.p.z + b.radius >= tr.zMin &&
               b.p.z - b.radius <= tr.zMax;
        }
      }
      if (in != (tr.inside[i] != 0)) {
        tr.inside[i] = in ? 1 : 0;
        notifications_.list.push_back({in ? EventKind::TriggerEnter : EventKind::TriggerExit,
                                  ref({ObjectKind::Trigger, t}), ref({ObjectKind::Body, i}), b.p, {}, b.v.length()});
      }
    }
  }
}

void World::updateTouching() {
  for (const PairKey& k : touching_) {
    if (std::find(hitThisTick_.begin(), hitThisTick_.end(), k) == hitThisTick_.end()) hitThisTick_.push_back(k);
  }
  touching_.clear();
  for (const PairKey& k : hitThisTick_) {
    const Body& b = bodies_[k.a];
    if (!b.enabled) continue;
    bool touch;
    if (k.b & kStaticBit) {
      const Segment& s = statics_[k.b & ~kStaticBit];
      double re = contactRadius(b, s);
      Vec3 rel = (b.p - s.a).xy();
      double lam = std::clamp(dot(rel, s.dir), 0.0, s.length);
      touch = re > 0 && (rel - s.dir * lam).length() <= re + kTouchSlack;
    } else {
      const Body& o = bodies_[k.b];
      touch = o.enabled && (o.p - b.p).length() <= b.radius + o.radius + kTouchSlack;
    }
    if (touch) touching_.push_back(k);
  }
}

// ---- queries -------------------------------------------------------------------------------

std::optional<CastHit> World::sphereCast(Vec3 origin, Vec3 direction, double r, double maxDistance,
                                         std::uint32_t layerMask, TriggerQuery triggers) const {
  Vec3 d = direction.normalized();
  if (d.lengthSq() == 0) return std::nullopt;
  std::optional<CastHit> hit;
  double best = maxDistance;
  auto consider = [&](double t, ObjectId id, Vec3 centreAtHit, Vec3 surface, Vec3 objPos, bool trig) {
    if (t < 0 || t > best) return;
    best = t;
    Vec3 nrm = (centreAtHit - surface).normalized();
    hit = CastHit{ref(id), t, surface, nrm, objPos, trig};
  };
  // Earliest t >= 0 with |o + d t - c| = rr in the chosen components; -1 if none or overlapping.
  auto sphereT = [](Vec3 rel, Vec3 dd, double rr) {
    double a = dot(dd, dd), b = dot(rel, dd), c = dot(rel, rel) - rr * rr;
    if (c <= 0 || a == 0) return -1.0;
    double disc = b * b - a * c;
    if (disc < 0) return -1.0;
    return (-b - std::sqrt(disc)) / a;
  };
  for (std::uint32_t i = 0; i < bodies_.size(); ++i) {
    const Body& b = bodies_[i];
    if (!b.enabled || !((layerMask >> b.layer) & 1u)) continue;
    double t = sphereT(origin - b.p, d, r + b.radius);
    if (t >= 0) {
      Vec3 at = origin + d * t;
      consider(t, {ObjectKind::Body, i}, at, b.p + (at - b.p) * (b.radius / (r + b.radius)), b.p, false);
    }
  }
  Vec3 dxy = d.xy();
  for (std::uint32_t k = 0; k < statics_.size(); ++k) {
    const Segment& s = statics_[k];
    if (!((layerMask >> s.layer) & 1u)) continue;
    double dz = s.noseZ - origin.z;
    if (dz * dz >= r * r) continue;
    double re = std::sqrt(r * r - dz * dz);
    Vec3 rel = (origin - s.a).xy();
    double lam0 = std::clamp(dot(rel, s.dir), 0.0, s.length);
    if ((rel - s.dir * lam0).length() <= re) continue;  // already touching
    Vec3 mid = (s.a + s.b) * 0.5;
    double dn = dot(s.normal, rel);
    double sigma = dn >= 0 ? 1.0 : -1.0;
    double approach = -sigma * dot(s.normal, dxy);
    if (approach > 0) {
      double t = (sigma * dn - re) / approach;
      Vec3 at = origin + d * t;
      double lam = dot(s.dir, (at - s.a).xy());
      if (lam >= 0 && lam <= s.length) {
        Vec3 surf = s.a + s.dir * lam;
        surf.z = s.noseZ;
        consider(t, {ObjectKind::Static, k}, at, surf, mid, false);
      }
    }
    for (int e = 0; e < 2; ++e) {
      Vec3 ep = e == 0 ? s.a : s.b;
      double t = sphereT((origin - ep).xy(), dxy, re);
      if (t >= 0) {
        Vec3 surf{ep.x, ep.y, s.noseZ};
        consider(t, {ObjectKind::Static, k}, origin + d * t, surf, mid, false);
      }
    }
  }
  if (triggers == TriggerQuery::Collide) {
    for (std::uint32_t k = 0; k < triggers_.size(); ++k) {
      const Trigger& tr = triggers_[k];
      if (!((layerMask >> tr.layer) & 1u)) continue;
      double rr = tr.radius + r;
      double t;
      if (tr.shape == TriggerShape::Sphere) {
        t = sphereT(origin - tr.centre, d, rr);
      } else {
        t = sphereT((origin - tr.centre).xy(), dxy, rr);
        double z = origin.z + d.z * t;
        if (t >= 0 && (z + r < tr.zMin || z - r > tr.zMax)) t = -1;
      }
      if (t >= 0) {
        Vec3 at = origin + d * t;
        Vec3 towards = (tr.centre - at);
        if (tr.shape == TriggerShape::Cylinder) towards.z = 0;
        consider(t, {ObjectKind::Trigger, k}, at, at + towards.normalized() * r, tr.centre, true);
      }
    }
  }
  return hit;
}

}  // namespace rl::physics
