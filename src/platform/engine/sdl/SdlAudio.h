#pragma once
// Sound through SDL_mixer: each voice is a mixer channel; a clip becomes a chunk on first use.

#include <SDL.h>
#include <SDL_mixer.h>

#include <map>
#include <vector>

#include "platform/engine/Backend.h"

namespace rl::engine {

class SdlAudio : public AudioDevice {
 public:
  // Opens the sound device; ok() is false when there is none (the game then plays silently).
  SdlAudio();
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;
  bool ok() const { return ok_; }

  int play(const AudioClipPtr& clip, float volume, bool loop) override;
  void stop(int voice) override;
  void setVolume(int voice, float volume) override;
  bool isPlaying(int voice) const override;

 private:
  Mix_Chunk* chunk(const AudioClipPtr& clip);
  int channelOf(int voice) const;
  bool ok_ = false;
  std::map<const AudioClip*, std::pair<AudioClipPtr, Mix_Chunk*>> chunks_;
  std::vector<int> generation_;
  static constexpr int kChannels = 32;
};

}  // namespace rl::engine
