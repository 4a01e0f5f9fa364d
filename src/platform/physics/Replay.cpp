/*
 * Brackets a stretch of a live world between a starting copy and a list of end states, then
 * replays it by interleaving journal entries with steps. Recorder and recording share one journal,
 * so begin must come before the changes to be captured. Playback walks the entries once, in order.
 */
#include "platform/physics/Replay.h"

namespace rl::physics {

std::vector<BodyState> bodyStates(const World& w) {
  std::vector<BodyState> out;
  out.reserve(w.bodyCount());
  for (BodyId id = 0; id < w.bodyCount(); ++id)
    out.push_back({w.position(id), w.velocity(id), w.angularVelocity(id), w.enabled(id)});
  return out;
}

void Recorder::begin(World& live) {
  journal_ = std::make_shared<Journal>();
  current_ = std::make_shared<Recording>();
  current_->start = live;
  current_->journal = journal_;
  current_->firstStep = live.stepCount();
  live.attachJournal(journal_);
}

void Recorder::end(World& live) {
  if (!current_) return;
  live.detachJournal();
  current_->endStep = live.stepCount();
  current_->end = bodyStates(live);
  last_ = std::move(current_);
  journal_.reset();
}

void Recorder::cancel(World& live) {
  if (!current_) return;
  live.detachJournal();
  current_.reset();
  journal_.reset();
}

// The recording must not be null. recording_ is declared before world_, so it is already set when
// its start is copied.
Playback::Playback(std::shared_ptr<const Recording> recording)
    : recording_(std::move(recording)), world_(recording_->start) {}

void Playback::applyUpTo(std::uint64_t step) {
  if (!recording_->journal) return;
  const auto& entries = recording_->journal->entries;
  while (next_ < entries.size() && entries[next_].step <= step) world_.apply(entries[next_++]);
}

bool Playback::step() {
  if (done()) {
    applyUpTo(recording_->endStep);
    return false;
  }
  applyUpTo(world_.stepCount());
  world_.step();
  // Entries stamped with endStep precede a step that is not played, so they are applied here.
  if (done()) applyUpTo(recording_->endStep);
  return true;
}

}  // namespace rl::physics
