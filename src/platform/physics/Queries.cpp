// End-of-tick bookkeeping (rail, triggers, persistent contacts) and sphere casts.

#include "platform/physics/World.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/physics/WorldDetail.h"

namespace rl::physics {

using namespace detail;

// Balls on a rail are reduced to a distance railS from the entrance and a speed railV along it.
// Each rail moves its balls, stacks them from the closed end back, then writes position, velocity
// and spin from those two numbers.
void World::stepRails() {
  const double h = settings_.tick;
  std::vector<std::uint32_t>& on = onRail_;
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
      // A sleeping ball does not advance, but it still takes its place in the stack below.
      if (b.sleeping) continue;
      // A ball rolling down an incline accelerates at g sin(a) m R^2 / (I + m R^2).
      double acc =
          settings_.gravity * rail.dir.z * b.mass * b.radius * b.radius / (b.inertia + b.mass * b.radius * b.radius);
      // Speed is updated before distance, so this tick's acceleration already counts in the move.
      // With I = 0.4 m R^2 the factor on g sin(a) is 1 / 1.4.
      b.railV += acc * h;
      b.railS += b.railV * h;
    }
    // Nearest the closed end first; each ball stops at the end or against the one before it.
    std::stable_sort(on.begin(), on.end(),
                     [&](std::uint32_t x, std::uint32_t y) { return bodies_[x].railS > bodies_[y].railS; });
    const Body* prev = nullptr;
    for (std::uint32_t i : on) {
      Body& b = bodies_[i];
      // Distances are those of ball centres. On a rail of length 5 with radius 0.19 the first ball
      // stops at 4.81 and the next at 4.81 - 0.38 = 4.43.
      double maxS = prev ? prev->railS - (prev->radius + b.radius) : rail.length - b.radius;
      if (b.railS > maxS) {
        b.railS = maxS;
        double ahead = prev ? prev->railV : 0.0;
        double approach = b.railV - ahead;
        if (approach > 0 && approach < kRailResting) {
          b.railV = ahead;  // resting on the stack: gravity alone presses it there
        } else if (approach > 0 && prev) {
          // prev is a const pointer, so the ball ahead is fetched again by index to be changed.
          Body& p = bodies_[static_cast<std::size_t>(prev - bodies_.data())];
          double m1 = p.mass, m2 = b.mass, v1 = p.railV, v2 = b.railV, e = rail.restitution;
          // Momentum is kept and the speeds part at e times the approach. Equal masses with v1 =
          // 0, v2 = 2, e = 0.5 give 1.5 ahead and 0.5 behind.
          p.railV = (m1 * v1 + m2 * v2 + m2 * e * (v2 - v1)) / (m1 + m2);
          b.railV = (m1 * v1 + m2 * v2 + m1 * e * (v1 - v2)) / (m1 + m2);
          // A sleeping ball would be skipped by the advance loop and never use the speed it was
          // just given.
          p.sleeping = false;
        } else if (approach > 0) {
          b.railV = -rail.restitution * b.railV;
        }
      }
      // Blocked means supported all the way to the closed end, so the ball ahead must be settled
      // first. World::step lets a rail ball sleep only with this flag set.
      b.railBlocked = b.railS >= maxS && (!prev || prev->railBlocked);
      if (b.railS < 0) {
        b.railS = 0;
        if (b.railV < 0) b.railV = -rail.restitution * b.railV;
      }
      prev = &b;
    }
    // Direction from the centre to the rail's contact line: straight down with the part along the
    // rail taken out. Crossing v with it gives the spin of rolling without slip.
    Vec3 down = (Vec3{0, 0, 1} - rail.dir * rail.dir.z).normalized();
    for (std::uint32_t i : on) {
      Body& b = bodies_[i];
      b.p = rail.entrance + rail.dir * b.railS;
      b.v = rail.dir * b.railV;
      b.w = cross(b.v, down) / b.radius;
    }
  }
}

// Compares each body's overlap now with the flag from the previous call and reports only changes.
// A disabled body counts as outside, so disabling one inside a trigger produces an exit.
void World::updateTriggers() {
  for (std::uint32_t t = 0; t < triggers_.size(); ++t) {
    Trigger& tr = triggers_[t];
    for (std::uint32_t i = 0; i < bodies_.size(); ++i) {
      const Body& b = bodies_[i];
      bool in = false;
      if (b.enabled && collides(b, tr.layer)) {
        double rr = tr.radius + b.radius;
        if (tr.shape == TriggerShape::Sphere) {
          in = (b.p - tr.centre).lengthSq() <= rr * rr;
        } else {
          in = sq(b.p.x - tr.centre.x) + sq(b.p.y - tr.centre.y) <= rr * rr && b.p.z + b.radius >= tr.zMin &&
               b.p.z - b.radius <= tr.zMax;
        }
      }
      if (in != (tr.inside[i] != 0)) {
        // inside has one entry for each body; addBall and addTrigger keep the lengths in step.
        tr.inside[i] = in ? 1 : 0;
        notifications_.list.push_back({in ? EventKind::TriggerEnter : EventKind::TriggerExit,
                                       ref({ObjectKind::Trigger, t}),
                                       ref({ObjectKind::Body, i}),
                                       b.p,
                                       {},
                                       b.v.length()});
      }
    }
  }
}

void World::forgetContacts() {
  // Both lists are dropped because updateTouching merges the old contacts into hitThisTick_, which
  // holds them until the next step.
  touching_.clear();
  hitThisTick_.clear();
}

// A pair enters through hitThisTick_ and then persists for as long as its shapes stay within
// kTouchSlack. The old pairs are merged in first without duplicates, then the whole union is
// measured again.
void World::updateTouching() {
  for (const PairKey& k : touching_) {
    if (std::find(hitThisTick_.begin(), hitThisTick_.end(), k) == hitThisTick_.end()) hitThisTick_.push_back(k);
  }
  touching_.clear();
  for (const PairKey& k : hitThisTick_) {
    const Body& b = bodies_[k.a];
    if (!b.enabled) continue;
    bool touch;
    // k.b holds either a body index or, with kStaticBit set, a cushion index; the bit must be
    // masked off before indexing.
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
  return castAgainst(origin, direction, r, maxDistance, layerMask, triggers, true, true);
}

std::optional<CastHit> World::sphereCast(RepeatedCast& memo, Vec3 origin, Vec3 direction, double r, double maxDistance,
                                         std::uint32_t layerMask, TriggerQuery triggers) const {
  // The split holds only where the whole cast is bounded by a box: else the one pass it is.
  if (!(std::isfinite(maxDistance) && maxDistance >= 0 && r >= 0))
    return castAgainst(origin, direction, r, maxDistance, layerMask, triggers, true, true);
  // maxDistance is not part of the key: the stored fixed hit is searched without limit and
  // compared with the distance on every call. shapes_ changes whenever a cushion or trigger is
  // added or a trigger moves.
  if (!(memo.shapes == shapes_ && memo.origin == origin && memo.direction == direction && memo.radius == r &&
        memo.layerMask == layerMask && memo.triggers == triggers)) {
    memo.shapes = shapes_;
    memo.origin = origin;
    memo.direction = direction;
    memo.radius = r;
    memo.layerMask = layerMask;
    memo.triggers = triggers;
    memo.fixedHit =
        castAgainst(origin, direction, r, std::numeric_limits<double>::infinity(), layerMask, triggers, false, true);
  }
  // The one pass keeps the last of the nearest, bodies first: a fixed shape as near as the
  // nearest body wins, as it does there.
  std::optional<CastHit> hit = castAgainst(origin, direction, r, maxDistance, layerMask, triggers, true, false);
  // Without a body hit the fixed shape has to lie within maxDistance; with one it must be at least
  // as near.
  const double best = hit ? hit->distance : maxDistance;
  if (memo.fixedHit && memo.fixedHit->distance <= best) {
    hit = memo.fixedHit;
    // The reference is built anew from the id, since setUserData can change an object without
    // renewing shapes_.
    hit->object = ref(hit->object.id);
  }
  return hit;
}

std::optional<CastHit> World::castAgainst(Vec3 origin, Vec3 direction, double r, double maxDistance,
                                          std::uint32_t layerMask, TriggerQuery triggers, bool bodies,
                                          bool fixedShapes) const {
  // A unit direction makes t a distance. A zero direction hits nothing.
  Vec3 d = direction.normalized();
  if (d.lengthSq() == 0) return std::nullopt;
  std::optional<CastHit> hit;
  // best shrinks with each accepted hit. Bodies, cushions and triggers are tried in that order,
  // and an equal distance replaces the earlier hit.
  double best = maxDistance;
  // The plane box the cast sweeps out, padded by its radius and a margin far above rounding:
  // a ball or cushion wholly outside it cannot be touched within maxDistance, so it is not
  // worked out. An unbounded cast has no box.
  const bool boxed = std::isfinite(maxDistance) && maxDistance >= 0 && r >= 0;
  double bx0 = 0, bx1 = 0, by0 = 0, by1 = 0;
  if (boxed) {
    const double ex = origin.x + d.x * maxDistance, ey = origin.y + d.y * maxDistance;
    const double pad = r + 1e-4;
    bx0 = std::min(origin.x, ex) - pad;
    bx1 = std::max(origin.x, ex) + pad;
    by0 = std::min(origin.y, ey) - pad;
    by1 = std::max(origin.y, ey) + pad;
  }
  auto outside = [&](double x0, double x1, double y0, double y1) {
    // Without a box this is false for everything, so nothing is skipped.
    return boxed && (x1 < bx0 || x0 > bx1 || y1 < by0 || y0 > by1);
  };
  auto consider = [&](double t, ObjectId id, Vec3 centreAtHit, Vec3 surface, Vec3 objPos, bool trig) {
    if (t < 0 || t > best) return;
    best = t;
    // The normal points from the touched surface towards the centre of the cast sphere.
    Vec3 nrm = (centreAtHit - surface).normalized();
    hit = CastHit{ref(id), t, surface, nrm, objPos, trig};
  };
  // Earliest t >= 0 with |o + d t - c| = rr in the chosen components; -1 if none or overlapping.
  auto sphereT = [](Vec3 rel, Vec3 dd, double rr) {
    // Solves a t^2 + 2 b t + c = 0. With rel = (-5, 0, 0), dd = (1, 0, 0) and rr = 1, b is -5, c
    // is 24, and t is 5 - 1 = 4. For plane vectors a may be below 1, yet t is still distance along
    // the full direction.
    double a = dot(dd, dd), b = dot(rel, dd), c = dot(rel, rel) - rr * rr;
    if (c <= 0 || a == 0) return -1.0;
    double disc = b * b - a * c;
    if (disc < 0) return -1.0;
    // The smaller root is the entry. It is negative when the shape lies behind, which callers
    // reject.
    return (-b - std::sqrt(disc)) / a;
  };
  for (std::uint32_t i = 0; bodies && i < bodies_.size(); ++i) {
    const Body& b = bodies_[i];
    if (!b.enabled || !((layerMask >> b.layer) & 1u)) continue;
    if (outside(b.p.x - b.radius, b.p.x + b.radius, b.p.y - b.radius, b.p.y + b.radius)) continue;
    double t = sphereT(origin - b.p, d, r + b.radius);
    if (t >= 0) {
      Vec3 at = origin + d * t;
      // The contact lies on the line of centres, b.radius away from the body's centre.
      consider(t, {ObjectKind::Body, i}, at, b.p + (at - b.p) * (b.radius / (r + b.radius)), b.p, false);
    }
  }
  if (!fixedShapes) return hit;
  Vec3 dxy = d.xy();
  for (std::uint32_t k = 0; k < statics_.size(); ++k) {
    const Segment& s = statics_[k];
    if (!((layerMask >> s.layer) & 1u)) continue;
    if (outside(s.minX, s.maxX, s.minY, s.maxY)) continue;
    double dz = s.noseZ - origin.z;
    if (dz * dz >= r * r) continue;
    // Radius of the sphere's slice at nose height, which turns the cushion into a plane problem: r
    // = 0.5 and dz = 0.3 leave 0.4.
    double re = std::sqrt(r * r - dz * dz);
    Vec3 rel = (origin - s.a).xy();
    double lam0 = std::clamp(dot(rel, s.dir), 0.0, s.length);
    if ((rel - s.dir * lam0).length() <= re) continue;  // already touching
    Vec3 mid = (s.a + s.b) * 0.5;
    double dn = dot(s.normal, rel);
    // sigma is the side of the line the origin is on, so a cushion can be hit from either side.
    // approach is the share of each unit travelled that closes the gap: dn = -2, re = 0.4,
    // approach = 0.8 give t = 1.6 / 0.8 = 2.
    double sigma = dn >= 0 ? 1.0 : -1.0;
    double approach = -sigma * dot(s.normal, dxy);
    if (approach > 0) {
      double t = (sigma * dn - re) / approach;
      Vec3 at = origin + d * t;
      double lam = dot(s.dir, (at - s.a).xy());
      // Beyond the ends the straight face does not exist; the end circles below cover contact
      // there.
      if (lam >= 0 && lam <= s.length) {
        Vec3 surf = s.a + s.dir * lam;
        surf.z = s.noseZ;
        consider(t, {ObjectKind::Static, k}, at, surf, mid, false);
      }
    }
    // Each end acts as a circle of radius re in the plane, catching casts that pass the face but
    // clip a tip.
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
        // The circle is met in the plane first, then the sphere's height at that moment must
        // overlap zMin..zMax.
        t = sphereT((origin - tr.centre).xy(), dxy, rr);
        double z = origin.z + d.z * t;
        if (t >= 0 && (z + r < tr.zMin || z - r > tr.zMax)) t = -1;
      }
      if (t >= 0) {
        Vec3 at = origin + d * t;
        Vec3 towards = (tr.centre - at);
        // A cylinder's side is upright, so its contact point is sought level with the sphere's
        // centre.
        if (tr.shape == TriggerShape::Cylinder) towards.z = 0;
        consider(t, {ObjectKind::Trigger, k}, at, at + towards.normalized() * r, tr.centre, true);
      }
    }
  }
  return hit;
}

}  // namespace rl::physics
