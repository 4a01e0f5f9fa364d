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
inline constexpr std::size_t kSnapshotValues = 3 * 16;  // what a table of 16 balls applies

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

// The checks on the other device's numbers. Each gives why a value cannot go on this table, or
// null when it can. Every number must be finite; positions must lie in the table's volume (over
// the bed, in the return rail, or anywhere a potted ball can fall to on the cabinet floor),
// speeds and spins within what no shot comes near.
namespace peer {
bool finite(Vector3 v);
bool onTable(Vector3 p);
// Inside the cushion noses, in the table's volume: where a cue ball in hand can be placed.
bool onBed(Vector3 p);
const char* positionFault(Vector3 p);
const char* bedPositionFault(Vector3 p);
// Position, velocity and spin per ball, as far as the snapshot goes.
const char* snapshotFault(const Snapshot& s);
// The strike: the cue's impulse, then the point it was applied at.
const char* strikeFault(const std::vector<Vector3>& strike);
// The cue's rotation: finite and of unit length.
const char* aimFault(const Quaternion& q);
}  // namespace peer

}  // namespace rl
