/*
 * Runs the same five checks over every clip in a table: format and length, peak, quiet edges,
 * repeatable synthesis and reuse. Each row pairs a getter with its length limits, and the fixture
 * calls that getter on one bank shared by the tests. The repeatability check also builds a second
 * bank to compare with the first.
 */
#include <gtest/gtest.h>

#include "table/sound/Sounds.h"
#include "tablesound/ClipMeasures.h"

namespace rl::sound {
namespace {

using testing::peak;

struct ClipCase {
  const char* name;
  // Takes the bank as an argument so a row can run against the shared bank or a fresh one. The
  // lambdas below capture nothing, which lets them convert to this plain pointer.
  engine::AudioClipPtr (*get)(SoundBank&);
  double minSeconds, maxSeconds;
};

const ClipCase kClips[] = {
    {"CueStrike", [](SoundBank& b) { return b.cueStrike(); }, 0.1, 0.35},
    {"BallClick0", [](SoundBank& b) { return b.ballClick(0); }, 0.05, 0.25},
    {"BallClick3", [](SoundBank& b) { return b.ballClick(3); }, 0.05, 0.25},
    {"CushionThump", [](SoundBank& b) { return b.cushionThump(); }, 0.12, 0.45},
    {"PocketDrop", [](SoundBank& b) { return b.pocketDrop(); }, 0.25, 0.8},
    {"RailRumble", [](SoundBank& b) { return b.railRumble(); }, 0.8, 1.5},
    {"TurnStart", [](SoundBank& b) { return b.turnStart(); }, 0.3, 1.2},
    {"TableStart", [](SoundBank& b) { return b.tableStart(); }, 0.5, 1.5},
    {"Fault", [](SoundBank& b) { return b.fault(); }, 0.3, 1.0},
    {"EndOfFrame", [](SoundBank& b) { return b.endOfFrame(); }, 0.8, 2.0},
    {"ClockTick", [](SoundBank& b) { return b.clockTick(); }, 0.03, 0.15},
    {"ClockWarning", [](SoundBank& b) { return b.clockWarning(); }, kClockWarningSeconds - 0.01,
     kClockWarningSeconds + 0.5},
    {"WinStinger", [](SoundBank& b) { return b.winStinger(); }, 1.0, 3.0},
    {"LoseStinger", [](SoundBank& b) { return b.loseStinger(); }, 1.0, 3.0},
    {"ButtonClick", [](SoundBank& b) { return b.buttonClick(); }, 0.02, 0.1},
};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

class ClipShape : public ::testing::TestWithParam<ClipCase> {
 protected:
  static SoundBank& bank() {
    static SoundBank b;
    return b;
  }
  engine::AudioClipPtr clip() { return GetParam().get(bank()); }
};

TEST_P(ClipShape, IsMonoAt44100WithinItsLength) {
  auto c = clip();
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->name.empty());
  EXPECT_EQ(c->sampleRate, 44100);
  EXPECT_GE(c->lengthSeconds(), GetParam().minSeconds);
  EXPECT_LE(c->lengthSeconds(), GetParam().maxSeconds);
}

TEST_P(ClipShape, PeaksClearlyBelowFullScale) {
  auto c = clip();
  EXPECT_GT(peak(*c), 0.3);
  // A sample of 32767 measures exactly 1.0, so even one at the positive limit fails.
  EXPECT_LT(peak(*c), 1.0);
}

TEST_P(ClipShape, StartsAndEndsInSilence) {
  auto c = clip();
  const double end = c->lengthSeconds();
  // A limit of 0.01 lets the first sample reach 327 of 32767.
  EXPECT_LT(std::abs(testing::level(c->samples.front())), 0.01);
  EXPECT_LT(std::abs(testing::level(c->samples.back())), 0.01);
  // A ramp, not a step: the first quarter millisecond stays quiet.
  EXPECT_LT(peak(*c, 0, 0.00025), 0.1);
  EXPECT_LT(peak(*c, end - 0.005, end), 0.02);
}

TEST_P(ClipShape, FreshSynthesisGivesTheSameSamples) {
  SoundBank other;
  auto a = clip(), b = GetParam().get(other);
  // Distinct pointers show that the banks don't share a clip, so the sample comparison isn't a
  // clip against itself.
  EXPECT_NE(a, b);
  EXPECT_EQ(a->name, b->name);
  EXPECT_EQ(a->samples, b->samples);
}

// Compares pointers, not samples, so an equal copy would fail.
TEST_P(ClipShape, BankSynthesisesOnce) { EXPECT_EQ(clip(), clip()); }

INSTANTIATE_TEST_SUITE_P(Clips, ClipShape, ::testing::ValuesIn(kClips),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace rl::sound
