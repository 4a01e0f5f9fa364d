#pragma once
// 16-bit PCM WAV files of the synthesised clips, for listening to them outside the game.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/Backend.h"

namespace rl::sound {

class SoundBank;

// The whole file: RIFF header then little-endian samples.
std::string encodeWav(const engine::AudioClip& clip);
// Writes <name>.wav for every clip in the bank into folder (created if missing) and returns
// the files written. Throws std::runtime_error when a file cannot be written.
std::vector<std::filesystem::path> writeWavFiles(SoundBank& bank, const std::filesystem::path& folder);

}  // namespace rl::sound
