#pragma once
// A stretch of a world's life recorded as a copy of the world at its start plus the journal of
// every outside change made during it (pocket drops, placements, sleeps, impulses), and that
// stretch played again on a private copy: the same changes before the same steps give the
// same world, bit for bit, on the same build.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/physics/Journal.h"
#include "platform/physics/World.h"

namespace rl::physics {

struct BodyState {
  Vec3 position, velocity, angularVelocity;
  bool enabled = true;
  constexpr bool operator==(const BodyState&) const = default;
};

// Position, velocity, spin and enabled flag of every body, in id order.
std::vector<BodyState> bodyStates(const World& w);

struct Recording {
  World start;  // as it was when the recording began
  std::shared_ptr<const Journal> journal;
  std::uint64_t firstStep = 0, endStep = 0;  // World::stepCount() at the start and at the end
  std::vector<BodyState> end;                // every body when the recording ended
  bool replayable() const { return journal && journal->replayable; }
  std::uint64_t steps() const { return endStep - firstStep; }
};

class Recorder {
 public:
  // Copies the live world and attaches a fresh journal to it; a recording under way is dropped.
  void begin(World& live);
  // Detaches the journal and keeps the end state. Nothing happens when none was begun.
  void end(World& live);
  // Drops a recording under way (the live world goes on without a journal).
  void cancel(World& live);
  bool recording() const { return current_ != nullptr; }
  // The last finished recording, or null.
  std::shared_ptr<const Recording> last() const { return last_; }

 private:
  std::shared_ptr<Recording> current_, last_;
  std::shared_ptr<Journal> journal_;
};

// The recorded stretch on a private copy, one step at a time.
class Playback {
 public:
  explicit Playback(std::shared_ptr<const Recording> recording);

  // The changes journalled before the next step, then the step; at the last step also the
  // changes made after it. False when there was no step left.
  bool step();
  void runToEnd() {
    while (step()) {
    }
  }
  bool done() const { return world_.stepCount() >= recording_->endStep; }
  std::uint64_t stepsPlayed() const { return world_.stepCount() - recording_->firstStep; }
  const World& world() const { return world_; }
  const Recording& recording() const { return *recording_; }

 private:
  void applyUpTo(std::uint64_t step);
  std::shared_ptr<const Recording> recording_;
  World world_;
  std::size_t next_ = 0;
};

}  // namespace rl::physics
