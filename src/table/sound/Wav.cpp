/*
 * Turns clips into WAV bytes in memory, then saves one file for each. writeWavFiles has encodeWav
 * build the complete file as a string before opening the output, and stops at the first failure,
 * leaving the earlier files on disk.
 */
#include "table/sound/Wav.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>

#include "table/sound/Sounds.h"

namespace rl::sound {

namespace {
// Appends the low bytes of v, lowest first, as RIFF wants: put(out, 300, 2) adds 0x2C, then 0x01.
void put(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
}  // namespace

std::string encodeWav(const engine::AudioClip& clip) {
  const uint32_t rate = static_cast<uint32_t>(clip.sampleRate);
  const uint32_t dataBytes = static_cast<uint32_t>(clip.samples.size() * 2);
  std::string out;
  out.reserve(44 + dataBytes);
  out += "RIFF";
  // The RIFF size leaves out the 8 bytes up to its own end: 44 - 8 = 36, plus the samples.
  put(out, 36 + dataBytes, 4);
  out += "WAVEfmt ";
  put(out, 16, 4);  // fmt chunk size
  put(out, 1, 2);   // PCM
  put(out, 1, 2);   // mono
  put(out, rate, 4);
  put(out, rate * 2, 4);  // bytes per second
  put(out, 2, 2);         // bytes per frame
  put(out, 16, 2);        // bits per sample
  out += "data";
  put(out, dataBytes, 4);
  for (int16_t s : clip.samples) put(out, static_cast<uint16_t>(s), 2);
  return out;
}

std::vector<std::filesystem::path> writeWavFiles(SoundBank& bank, const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::vector<std::filesystem::path> written;
  for (const auto& clip : bank.all()) {
    const auto file = folder / (clip->name + ".wav");
    const std::string bytes = encodeWav(*clip);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so the check has to come after it to catch a late
    // write error.
    out.close();
    if (!out) throw std::runtime_error("could not write " + file.string());
    written.push_back(file);
  }
  return written;
}

}  // namespace rl::sound
