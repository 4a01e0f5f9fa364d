/*
 * Plays clips on a fixed set of mixer channels and hands out integer voices that go stale once
 * their channel is reused. The constructor probes for sound, opens the mixer and sets ok_ last;
 * while ok_ is false, play() returns 0 and the other calls do nothing. play() gets a chunk from a
 * cache filled on first use, starts it on a free channel and packs channel and generation into the
 * voice. stop(), setVolume() and isPlaying() unpack it through channelOf().
 */
#include "platform/engine/sdl/SdlAudio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace rl::engine {

namespace {
// Whether any sound server or device could answer; probing without one makes the sound
// library print a screenful of errors before it gives up.
bool soundReachable() {
  // Either variable counts as an answer by itself, without checking that a server listens there.
  if (std::getenv("SDL_AUDIODRIVER") || std::getenv("PULSE_SERVER")) return true;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR")) {
    // The error_code overloads make an unreadable path count as absent instead of throwing.
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::path(run) / "pulse" / "native", ec) ||
        std::filesystem::exists(std::filesystem::path(run) / "pipewire-0", ec))
      return true;
  }
  std::error_code ec;
  return std::filesystem::exists("/dev/snd", ec);
}
}  // namespace

SdlAudio::SdlAudio() {
  if (!soundReachable()) {
    std::fprintf(stderr, "audio: no sound device here; playing silently\n");
    return;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "audio: no sound device (%s); playing silently\n", SDL_GetError());
    return;
  }
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
    std::fprintf(stderr, "audio: cannot open the mixer (%s); playing silently\n", Mix_GetError());
    return;
  }
  Mix_AllocateChannels(kChannels);
  generation_.assign(kChannels, 0);
  ok_ = true;
}

SdlAudio::~SdlAudio() {
  if (!ok_) return;
  // Channels must fall silent before the chunks they read from are freed.
  Mix_HaltChannel(-1);
  for (auto& [k, v] : chunks_) Mix_FreeChunk(v.second);
  Mix_CloseAudio();
}

Mix_Chunk* SdlAudio::chunk(const AudioClipPtr& clip) {
  auto it = chunks_.find(clip.get());
  if (it != chunks_.end()) return it->second.second;
  // A WAV in memory lets the mixer convert rate and channels for us.
  // The header's sizes are 32-bit; a longer clip would wrap them and the buffer with them.
  if (clip->samples.size() > (UINT32_MAX - 44) / 2) return nullptr;
  const uint32_t dataBytes = static_cast<uint32_t>(clip->samples.size() * 2);
  std::vector<uint8_t> wav(size_t{44} + dataBytes);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) wav[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto put16 = [&](size_t at, uint16_t v) {
    wav[at] = static_cast<uint8_t>(v);
    wav[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  std::memcpy(&wav[0], "RIFF", 4);
  put32(4, 36 + dataBytes);
  std::memcpy(&wav[8], "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, 1);
  put32(24, static_cast<uint32_t>(clip->sampleRate));
  // Mono 16-bit samples take two bytes each, so 44100 samples a second give 88200 bytes.
  put32(28, static_cast<uint32_t>(clip->sampleRate) * 2);
  put16(32, 2);
  put16(34, 16);
  std::memcpy(&wav[36], "data", 4);
  put32(40, dataBytes);
  for (size_t i = 0; i < clip->samples.size(); ++i) put16(44 + 2 * i, static_cast<uint16_t>(clip->samples[i]));
  // The loaded chunk has its own sample buffer, so wav may go out of scope; the final 1 makes the
  // loader close the stream.
  Mix_Chunk* c = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
  // Holding the clip beside its chunk keeps its address from being reused by another clip while it
  // is the key. A failed load is stored as null too and not tried again.
  chunks_[clip.get()] = {clip, c};
  return c;
}

int SdlAudio::play(const AudioClipPtr& clip, float volume, bool loop) {
  if (!ok_ || !clip || clip->samples.empty()) return 0;
  Mix_Chunk* c = chunk(clip);
  if (!c) return 0;
  int ch = Mix_PlayChannel(-1, c, loop ? -1 : 0);
  if (ch < 0 || ch >= kChannels) return 0;
  Mix_Volume(ch, static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
  // Counting up on every start makes voices from the channel's earlier sounds stale. The first
  // sound on channel 3 gets 1 * 32 + 3 + 1 = 36; channelOf() turns 35 back into channel 3,
  // generation 1.
  int gen = ++generation_[static_cast<size_t>(ch)];
  return gen * kChannels + ch + 1;
}

int SdlAudio::channelOf(int voice) const {
  if (!ok_ || voice <= 0) return -1;
  int ch = (voice - 1) % kChannels;
  return generation_[static_cast<size_t>(ch)] == (voice - 1) / kChannels ? ch : -1;
}

void SdlAudio::stop(int voice) {
  if (int ch = channelOf(voice); ch >= 0) Mix_HaltChannel(ch);
}

void SdlAudio::setVolume(int voice, float volume) {
  if (int ch = channelOf(voice); ch >= 0)
    Mix_Volume(ch, static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
}

bool SdlAudio::isPlaying(int voice) const {
  int ch = channelOf(voice);
  // A voice whose sound has ended still matches until its channel is reused, so the mixer is asked
  // as well.
  return ch >= 0 && Mix_Playing(ch);
}

}  // namespace rl::engine
