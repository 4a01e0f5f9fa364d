/*
 * Keeps one lazily made clip per sound behind a single lock. Each accessor hands its slot and the
 * matching free synthesis function to Cache::get, which runs the function only while the slot is
 * empty. Clips stay in the cache as long as the bank lives, and callers share ownership of them.
 */
#include <array>
#include <functional>
#include <mutex>

#include "table/sound/Sounds.h"

namespace rl::sound {

namespace {
// These values index Cache::clips, and SlotCount sizes it, so a new slot must go before SlotCount.
enum Slot {
  CueStrike,
  CushionThump,
  PocketDrop,
  RailRumble,
  TurnStart,
  TableStart,
  Fault,
  EndOfFrame,
  ClockTick,
  ClockWarning,
  WinStinger,
  LoseStinger,
  ButtonClick,
  SlotCount
};
}  // namespace

struct SoundBank::Cache {
  std::mutex mutex;
  std::array<engine::AudioClipPtr, SlotCount> clips;
  std::array<engine::AudioClipPtr, kBallClickVariants> clicks;

  engine::AudioClipPtr get(engine::AudioClipPtr& slot, const std::function<engine::AudioClipPtr()>& make) {
    // The lock is held while make runs, so two threads asking at once cause one synthesis, and
    // requests for other clips wait too. make must not call back into this bank, because the mutex
    // is not recursive. If it throws, the slot stays empty and the next call tries again.
    std::lock_guard lock(mutex);
    if (!slot) slot = make();
    return slot;
  }
  engine::AudioClipPtr get(Slot s, engine::AudioClipPtr (*make)()) { return get(clips[s], make); }
};

SoundBank::SoundBank() : cache_(std::make_unique<Cache>()) {}
// Defined here because unique_ptr needs the complete Cache type to delete it.
SoundBank::~SoundBank() = default;

SoundBank& SoundBank::shared() {
  static SoundBank bank;
  return bank;
}

engine::AudioClipPtr SoundBank::cueStrike() { return cache_->get(CueStrike, sound::cueStrike); }
engine::AudioClipPtr SoundBank::ballClick(int variant) {
  // % keeps the sign in C++, so the second step lifts negatives: -1 gives -1, then 3. The index
  // then always fits clicks.
  const int v = ((variant % kBallClickVariants) + kBallClickVariants) % kBallClickVariants;
  return cache_->get(cache_->clicks[v], [v] { return sound::ballClick(v); });
}
engine::AudioClipPtr SoundBank::cushionThump() { return cache_->get(CushionThump, sound::cushionThump); }
engine::AudioClipPtr SoundBank::pocketDrop() { return cache_->get(PocketDrop, sound::pocketDrop); }
engine::AudioClipPtr SoundBank::railRumble() { return cache_->get(RailRumble, sound::railRumble); }
engine::AudioClipPtr SoundBank::turnStart() { return cache_->get(TurnStart, sound::turnStart); }
engine::AudioClipPtr SoundBank::tableStart() { return cache_->get(TableStart, sound::tableStart); }
engine::AudioClipPtr SoundBank::fault() { return cache_->get(Fault, sound::fault); }
engine::AudioClipPtr SoundBank::endOfFrame() { return cache_->get(EndOfFrame, sound::endOfFrame); }
engine::AudioClipPtr SoundBank::clockTick() { return cache_->get(ClockTick, sound::clockTick); }
engine::AudioClipPtr SoundBank::clockWarning() { return cache_->get(ClockWarning, sound::clockWarning); }
engine::AudioClipPtr SoundBank::winStinger() { return cache_->get(WinStinger, sound::winStinger); }
engine::AudioClipPtr SoundBank::loseStinger() { return cache_->get(LoseStinger, sound::loseStinger); }
engine::AudioClipPtr SoundBank::buttonClick() { return cache_->get(ButtonClick, sound::buttonClick); }

// Goes through the accessors, so the first call synthesises whatever is still missing and takes
// the lock once per clip. The strike comes first, then the click variants in order, 17 clips in
// all.
std::vector<engine::AudioClipPtr> SoundBank::all() {
  std::vector<engine::AudioClipPtr> out{cueStrike()};
  for (int v = 0; v < kBallClickVariants; ++v) out.push_back(ballClick(v));
  for (auto clip : {cushionThump(), pocketDrop(), railRumble(), turnStart(), tableStart(), fault(), endOfFrame(),
                    clockTick(), clockWarning(), winStinger(), loseStinger(), buttonClick()})
    out.push_back(clip);
  return out;
}

}  // namespace rl::sound
