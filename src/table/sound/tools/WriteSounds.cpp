// rackline-sounds FOLDER: writes every table sound there as a WAV file, for listening.

#include <cstdio>
#include <exception>

#include "table/sound/Sounds.h"
#include "table/sound/Wav.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  try {
    rl::sound::SoundBank bank;
    for (const auto& file : rl::sound::writeWavFiles(bank, argv[1])) std::printf("%s\n", file.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rackline-sounds: %s\n", e.what());
    return 1;
  }
  return 0;
}
