#pragma once
// The table's sounds, synthesised in code: 44100 Hz mono clips peaking below full scale,
// with soft starts and silent ends. Each call synthesises afresh and gives the same samples
// every time; SoundBank keeps one of each.

#include <memory>
#include <vector>

#include "platform/engine/Backend.h"

namespace rl::sound {

// Slightly different ball clicks, so a break does not sound like one sample repeated.
constexpr int kBallClickVariants = 4;
// The clock warning runs this long and should start this many seconds before time runs out.
constexpr double kClockWarningSeconds = 10;

// Cue tip on the cue ball: a short woody knock. Scale the volume by shot power.
engine::AudioClipPtr cueStrike();
// Ball on ball: a bright click. Any index works; it wraps onto the variants.
engine::AudioClipPtr ballClick(int variant);
// Ball into a cushion: a dull thump.
engine::AudioClipPtr cushionThump();
// Ball falling into a pocket: a hollow drop. Follow it with railRumble().
engine::AudioClipPtr pocketDrop();
// The potted ball rolling down the return rail, about a second, fading away.
engine::AudioClipPtr railRumble();
// A soft chime when a player's turn begins.
engine::AudioClipPtr turnStart();
// A short pleasant cue as a frame starts.
engine::AudioClipPtr tableStart();
// A gentle falling buzz for a foul.
engine::AudioClipPtr fault();
// A resolving chord when the frame is decided.
engine::AudioClipPtr endOfFrame();
// One tick of the shot clock.
engine::AudioClipPtr clockTick();
// Ticks that quicken from about one a second to four a second over kClockWarningSeconds,
// growing a little louder and higher; play once when that much time is left.
engine::AudioClipPtr clockWarning();
engine::AudioClipPtr winStinger();
engine::AudioClipPtr loseStinger();
// A short soft click for menu buttons.
engine::AudioClipPtr buttonClick();

// Synthesises each clip the first time it is asked for and hands out the same one after.
// Safe to share between threads.
class SoundBank {
 public:
  SoundBank();
  ~SoundBank();
  SoundBank(const SoundBank&) = delete;
  SoundBank& operator=(const SoundBank&) = delete;

  // One bank for the whole game.
  static SoundBank& shared();

  engine::AudioClipPtr cueStrike();
  engine::AudioClipPtr ballClick(int variant);
  engine::AudioClipPtr cushionThump();
  engine::AudioClipPtr pocketDrop();
  engine::AudioClipPtr railRumble();
  engine::AudioClipPtr turnStart();
  engine::AudioClipPtr tableStart();
  engine::AudioClipPtr fault();
  engine::AudioClipPtr endOfFrame();
  engine::AudioClipPtr clockTick();
  engine::AudioClipPtr clockWarning();
  engine::AudioClipPtr winStinger();
  engine::AudioClipPtr loseStinger();
  engine::AudioClipPtr buttonClick();

  // Every clip, each ball click variant included; their names are distinct.
  std::vector<engine::AudioClipPtr> all();

 private:
  struct Cache;
  std::unique_ptr<Cache> cache_;
};

}  // namespace rl::sound
