#include "table/PeerValues.h"

#include <bit>
#include <cmath>
#include <utility>

namespace rl {

namespace {
// Equal snapshots hash equal (both zeros count as one), so only a hash match needs the full look.
std::uint64_t hashOf(const Snapshot& s) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](float f) {
    h ^= f == 0 ? 0u : std::bit_cast<std::uint32_t>(f);
    h *= 1099511628211ull;
  };
  for (const Vector3& v : s) {
    mix(v.x);
    mix(v.y);
    mix(v.z);
  }
  return h;
}
}  // namespace

SnapshotQueue::Push SnapshotQueue::push(Snapshot s) {
  const std::uint64_t h = hashOf(s);
  for (const Entry& e : held_)
    if (e.hash == h && e.snapshot == s) return Push::Duplicate;
  if (held_.size() >= kCapacity) return Push::Full;
  held_.push_back({h, std::move(s)});
  return Push::Held;
}

Snapshot SnapshotQueue::pop() {
  Snapshot s = std::move(held_.front().snapshot);
  held_.pop_front();
  return s;
}

namespace peer {

namespace {
// The bed between the cushion noses, the return rail beside it at x 6.4 (y 1.9 down to -3.8,
// z 5.45 to 5.75) and the cabinet floor at z 20, as the table scene builds them. A potted ball
// falls to the floor with the speed it had on the cloth for up to 0.72 s: some 18.5 units beyond
// a pocket at the default cue's 25.8 units/s, 21.6 at the strongest cue's 30, at most 37 off
// that cue's break (51). The margin is wide,
// so no honest pot is ever refused; it is there to turn away absurd places, not to judge shots.
constexpr float kNoseXMin = -5.355f, kNoseXMax = 5.393f, kNoseYMin = -3.288f, kNoseYMax = 1.995f;
constexpr float kFlight = 60.0f;
constexpr float kXMin = kNoseXMin - kFlight, kXMax = 6.4f + kFlight, kYMin = -3.8f - kFlight,
                kYMax = kNoseYMax + kFlight;
constexpr float kZMin = -2.0f, kZMax = 22.0f;  // the floor stops every fall
// Units/s and rad/s: a full strike sends a ball off at 25.8, a fall to the floor reaches about
// 51, spin is held to the ball's cap (kBallSpinCap, 350).
constexpr float kMaxRate = 1000.0f;

bool within(Vector3 v, float limit) {
  return std::abs(v.x) <= limit && std::abs(v.y) <= limit && std::abs(v.z) <= limit;
}
}  // namespace

bool finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool onTable(Vector3 p) {
  return finite(p) && p.x >= kXMin && p.x <= kXMax && p.y >= kYMin && p.y <= kYMax && p.z >= kZMin && p.z <= kZMax;
}

bool onBed(Vector3 p) {
  return onTable(p) && p.x >= kNoseXMin && p.x <= kNoseXMax && p.y >= kNoseYMin && p.y <= kNoseYMax;
}

const char* positionFault(Vector3 p) {
  if (!finite(p)) return "a position is not finite";
  return onTable(p) ? nullptr : "a position is off the table";
}

const char* bedPositionFault(Vector3 p) {
  if (!finite(p)) return "a position is not finite";
  return onBed(p) ? nullptr : "a position is off the bed";
}

const char* snapshotFault(const Snapshot& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!finite(s[i])) return "a snapshot value is not finite";
    if (i % 3 == 0 ? !onTable(s[i]) : !within(s[i], kMaxRate))
      return i % 3 == 0 ? "a ball is off the table" : "a ball moves impossibly fast";
  }
  return nullptr;
}

const char* strikeFault(const std::vector<Vector3>& strike) {
  if (strike.empty()) return "the strike is empty";
  if (!finite(strike[0])) return "the strike's impulse is not finite";
  if (!within(strike[0], kMaxRate)) return "the strike's impulse is impossibly large";
  return strike.size() > 1 ? positionFault(strike[1]) : nullptr;
}

const char* aimFault(const Quaternion& q) {
  if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
    return "the aim is not finite";
  const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  return std::abs(n - 1) <= 1e-2f ? nullptr : "the aim is not a rotation";
}

}  // namespace peer

}  // namespace rl
