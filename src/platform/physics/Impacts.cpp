// Time of impact and its resolution: ball-ball, ball-cushion and ball-jaw.

#include "platform/physics/World.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/Roots.h"
#include "platform/physics/WorldDetail.h"

namespace rl::physics {

using namespace detail;

double World::pairImpact(const Body& i, const Body& j, double h) const {
  Vec3 P = j.p - i.p, V = j.v - i.v, A = j.a - i.a;
  double D = i.radius + j.radius + kContactTolerance;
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
  // The ball's radius bounds its contact circle: most segments are rejected before the root.
  double rx = b.radius + reach(b.v.x, b.a.x, h), ry = b.radius + reach(b.v.y, b.a.y, h);
  if (b.p.x + rx < s.minX || b.p.x - rx > s.maxX || b.p.y + ry < s.minY || b.p.y - ry > s.maxY) return -1;
  double re = contactRadius(b, s);
  if (re <= 0) return -1;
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
// object ball off the line of centres and trades spin. Returns the impulse on A (B takes -P),
// both acting at the contact point.
Vec3 World::frictionImpulse(const Body& A, const Body& B, Vec3 n, double J) const {
  Vec3 ra = n * A.radius, rb = n * -B.radius;
  Vec3 vrel = (A.v + cross(A.w, ra)) - (B.v + cross(B.w, rb));
  Vec3 s = vrel - n * dot(vrel, n);
  double slip = s.length();
  if (slip <= 0 || J <= 0) return {};
  double K = 1 / A.mass + 1 / B.mass + A.radius * A.radius / A.inertia + B.radius * B.radius / B.inertia;
  double mu = settings_.speedDependentThrow ? 0.009951 + 0.108 * std::exp(-1.088 * slip * settings_.metresPerUnit)
                                            : 0.5 * (A.material.friction + B.material.friction);
  return s * -(std::min(slip / K, mu * J) / slip);
}

void World::throwFriction(Body& A, Body& B, Vec3 n, double J) {
  Vec3 P = frictionImpulse(A, B, n, J);
  if (P == Vec3{}) return;
  applyBodyImpulse(A, P, n * A.radius);
  applyBodyImpulse(B, -P, n * -B.radius);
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
  ObjectId b =
      (other & kStaticBit) ? ObjectId{ObjectKind::Static, other & ~kStaticBit} : ObjectId{ObjectKind::Body, other};
  notifications_.list.push_back({EventKind::CollisionBegin, ref(a), ref(b), point, normal, speed});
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

}  // namespace rl::physics
