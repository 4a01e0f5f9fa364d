#include "table/PeerValues.h"

#include <bit>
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

}  // namespace rl
