#pragma once
// What the other device streams to the watching table, held and checked before the table uses
// it: the other device decides what arrives, how often and how much.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/math/Vector.h"

namespace rl {

// Position, velocity and spin of each ball in rack order (index 0 the cue ball).
using Snapshot = std::vector<Vector3>;

// The snapshots the watcher has not played yet, oldest first. A copy of one already held adds
// nothing (a shooter at rest streams the same one until told), and the queue never holds more
// than kCapacity: a minute of stream, several times the longest real shot with the watcher's
// head start.
class SnapshotQueue {
 public:
  static constexpr std::size_t kCapacity = 20 * 60;  // the shooter sends 20 a second
  enum class Push { Held, Duplicate, Full };

  Push push(Snapshot s);
  // The oldest; the queue must not be empty.
  Snapshot pop();
  void clear() { held_.clear(); }
  std::size_t size() const { return held_.size(); }
  bool empty() const { return held_.empty(); }

 private:
  struct Entry {
    std::uint64_t hash;
    Snapshot snapshot;
  };
  std::deque<Entry> held_;
};

}  // namespace rl
