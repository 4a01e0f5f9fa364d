/*
 * Checks the WAV encoder byte by byte on a tiny clip, then the folder writer on a whole bank,
 * including a target path that can't become a folder.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "support/TempFolder.h"
#include "table/sound/Sounds.h"
#include "table/sound/Wav.h"

namespace rl::sound {
namespace {

// Starts at the highest byte and shifts down: 44 AC 00 00 gives 0xAC44, or 44100. The cast to
// uint8_t keeps bytes above 0x7F from sign-extending.
uint32_t le(const std::string& bytes, size_t at, int width) {
  uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return v;
}

TEST(Wav, HeaderDescribesMono16BitAndSamplesAreLittleEndian) {
  engine::AudioClip clip{"t", 44100, {0, 1, -1, 32767, -32768}};
  const std::string w = encodeWav(clip);
  ASSERT_EQ(w.size(), 44u + 10u);
  EXPECT_EQ(w.substr(0, 4), "RIFF");
  // The RIFF size leaves out its own first 8 bytes: 54 - 8 = 46.
  EXPECT_EQ(le(w, 4, 4), w.size() - 8);
  EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le(w, 20, 2), 1u);  // PCM
  EXPECT_EQ(le(w, 22, 2), 1u);  // channels
  EXPECT_EQ(le(w, 24, 4), 44100u);
  // Bytes per second: 44100 samples of 2 bytes each.
  EXPECT_EQ(le(w, 28, 4), 88200u);
  EXPECT_EQ(le(w, 32, 2), 2u);
  EXPECT_EQ(le(w, 34, 2), 16u);
  EXPECT_EQ(w.substr(36, 4), "data");
  EXPECT_EQ(le(w, 40, 4), 10u);
  const std::vector<uint32_t> expected{0x0000, 0x0001, 0xFFFF, 0x7FFF, 0x8000};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(le(w, 44 + 2 * i, 2), expected[i]) << i;
}

TEST(Wav, WritesOneFilePerClipIntoANewFolder) {
  rl::testing::TempFolder tmp;
  SoundBank bank;
  const auto clips = bank.all();
  const auto files = writeWavFiles(bank, tmp / "out" / "sounds");
  ASSERT_EQ(files.size(), clips.size());
  std::set<std::string> names;
  // Matching by index needs the files to come back in the order of all().
  for (size_t i = 0; i < files.size(); ++i) {
    names.insert(files[i].filename().string());
    EXPECT_EQ(std::filesystem::file_size(files[i]), 44 + 2 * clips[i]->samples.size()) << files[i];
  }
  EXPECT_EQ(names.size(), files.size()) << "two clips share a file name";
}

// A plain file already holds the target path; the inner braces close it before the writer runs.
TEST(Wav, UnwritableFolderThrows) {
  rl::testing::TempFolder tmp;
  { std::ofstream(tmp / "taken") << "x"; }
  SoundBank bank;
  EXPECT_ANY_THROW(writeWavFiles(bank, tmp / "taken"));
}

}  // namespace
}  // namespace rl::sound
