// Ball motion in closed form: the cloth states, free flight, and the changes between them.

#include "platform/physics/World.h"

#include <cmath>

#include "platform/physics/WorldDetail.h"

namespace rl::physics {

using namespace detail;

// Only x and y are tested, so height is the caller's concern. The rectangle's edges count as
// cloth, and so does a centre exactly on a hole's rim.
bool World::overBed(const Body& b) const {
  if (b.p.x < bed_.xMin || b.p.x > bed_.xMax || b.p.y < bed_.yMin || b.p.y > bed_.yMax) return false;
  for (const auto& h : bed_.holes) {
    if (sq(b.p.x - h.x) + sq(b.p.y - h.y) < sq(h.radius)) return false;
  }
  return true;
}

// A ball on a rail is left as it is, because stepRails moves it; any other gets its mode from
// height and vertical speed.
void World::classify(Body& b, double now) {
  if (b.mode == Mode::Rail) return;
  bool atBed = std::fabs(b.p.z - bed_.ballZ) <= 1e-6;
  // With z frozen the ball keeps to its plane even over a hole, as overBed is not asked.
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

// Leaves accelerations that stay constant until tEnd, when transition must run; kInf means no
// change of state is due.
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
      // Velocity of the ball's lowest point against the cloth; positive z is down, so that point
      // lies at +R.
      double ux = b.v.x + R * b.w.y, uy = b.v.y - R * b.w.x;
      double us = std::sqrt(ux * ux + uy * uy);
      double vs = std::sqrt(b.v.x * b.v.x + b.v.y * b.v.y);
      if (us > kEpsSpeed) {
        // Friction opposes the slip; the slip keeps its direction and shrinks linearly.
        b.state = MotionState::Sliding;
        double f = settings_.muSlide * g;
        b.a = {-f * ux / us, -f * uy / us, 0};
        b.alpha = {-k * b.a.y, k * b.a.x, 0};
        // Friction slows the ball and turns it at once, so slip shrinks at (1 + R k) f. For a
        // solid ball R k = 2.5: slip 7 with f = 2 ends after 7 / (3.5 * 2) = 1.
        if (f > 0) b.tEnd = now + us / ((1 + R * k) * f);
      } else if (vs > kEpsSpeed) {
        b.state = MotionState::Rolling;
        // Removes the slip left below kEpsSpeed, so that rolling starts exact.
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
      // Positive root of dz = v.z t + g t^2 / 2: from rest with g = 10 and dz = 5 it gives 10 / 10
      // = 1.
      if (dz > 0 && overBed(b)) b.tEnd = now + (-b.v.z + std::sqrt(b.v.z * b.v.z + 2 * g * dz)) / g;
      break;
    }
    case Mode::Rail:
      b.state = MotionState::OnRail;
      b.moving = false;
      return;
  }
  unsigned c = b.constraints;
  // Freezes come last, to cancel whatever the mode put on a frozen axis.
  if (frozen(c, kFreezePositionX)) b.v.x = b.a.x = 0;
  if (frozen(c, kFreezePositionY)) b.v.y = b.a.y = 0;
  if (frozen(c, kFreezeRotationX)) b.w.x = b.alpha.x = 0;
  if (frozen(c, kFreezeRotationY)) b.w.y = b.alpha.y = 0;
  if (frozen(c, kFreezeRotationZ)) b.w.z = b.spinDecel = 0;
}

void World::advance(Body& b, double dt) const {
  if (!b.moving || dt <= 0) return;
  // Position goes first, since it needs the velocity from the start of the interval.
  b.p += b.v * dt + b.a * (0.5 * dt * dt);
  b.v += b.a * dt;
  b.w += b.alpha * dt;
  if (b.spinDecel > 0 && b.w.z != 0) {
    double dec = b.spinDecel * dt;
    // Spin stops at zero instead of reversing: with dec = 0.5, -2 becomes -1.5 and 0.3 becomes 0.
    b.w.z = std::fabs(b.w.z) <= dec ? 0.0 : b.w.z - std::copysign(dec, b.w.z);
  }
}

void World::transition(Body& b, double now) {
  const double R = b.radius;
  switch (b.state) {
    case MotionState::Sliding:  // slip has reached zero: roll
      // Exact rolling spin keeps computeMotion from finding a remnant of slip and sliding again.
      b.w.x = b.v.y / R;
      b.w.y = -b.v.x / R;
      break;
    case MotionState::Rolling:  // stopped
      // Spin about z is kept, so the ball may go on as Spinning.
      b.v.x = b.v.y = 0;
      b.w.x = b.w.y = 0;
      break;
    case MotionState::Airborne:  // landed on the cloth
      b.p.z = bed_.ballZ;
      b.v.z = 0;
      b.mode = Mode::Bed;
      break;
    default:
      break;
  }
  computeMotion(b, now);
}

}  // namespace rl::physics
