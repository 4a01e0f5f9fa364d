/*
 * Judges the sound clips by measured character instead of stored waveforms: brightness, pitch
 * movement, tick spacing, fading and variant handling. Two parameterised suites take rows of clip
 * getters and compare spectral centroids as ratios, so no absolute frequency is fixed. The plain
 * tests after them work from onset times, loudness and clip identity. Clips come from one shared
 * bank, apart from a single call to the free ballClick.
 */
#include <gtest/gtest.h>

#include <set>

#include "table/sound/Sounds.h"
#include "tablesound/ClipMeasures.h"

namespace rl::sound {
namespace {

using testing::centroidHz;
using testing::onsets;
using testing::rms;

// Built on the first call and kept for the whole run, so repeated requests reach the same bank and
// clips can be compared by handle.
SoundBank& bank() {
  static SoundBank b;
  return b;
}

using Getter = engine::AudioClipPtr (*)();

// The getters are plain function pointers, so a row's lambdas must capture nothing; the clips are
// fetched when the test runs, not when the suite is registered.
struct Brighter {
  const char* name;
  Getter bright, dull;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace.
void PrintTo(const Brighter& b, std::ostream* os) { *os << b.name; }

class Brightness : public ::testing::TestWithParam<Brighter> {};

TEST_P(Brightness, FirstIsClearlyBrighterThanSecond) {
  const auto& p = GetParam();
  // The rumble is judged past its fade-in; everything else on its hit.
  auto when = [](const engine::AudioClipPtr& c) { return c->name == "rail_rumble" ? 0.3 : 0.0; };
  auto bright = p.bright(), dull = p.dull();
  EXPECT_GT(centroidHz(*bright, when(bright)), 1.5 * centroidHz(*dull, when(dull)));
}

INSTANTIATE_TEST_SUITE_P(
    Clips, Brightness,
    ::testing::Values(
        Brighter{"ClickOverThump", [] { return bank().ballClick(0); }, [] { return bank().cushionThump(); }},
        Brighter{"ClickOverKnock", [] { return bank().ballClick(2); }, [] { return bank().cueStrike(); }},
        Brighter{"KnockOverThump", [] { return bank().cueStrike(); }, [] { return bank().cushionThump(); }},
        Brighter{"ClickOverDrop", [] { return bank().ballClick(1); }, [] { return bank().pocketDrop(); }},
        Brighter{"KnockOverRumble", [] { return bank().cueStrike(); }, [] { return bank().railRumble(); }},
        Brighter{"TickOverThump", [] { return bank().clockTick(); }, [] { return bank().cushionThump(); }}),
    [](const auto& p) { return std::string(p.param.name); });

struct Contour {
  const char* name;
  Getter get;
  double early, late;  // window starts, s
  bool rises;
};

void PrintTo(const Contour& c, std::ostream* os) { *os << c.name; }

class PitchContour : public ::testing::TestWithParam<Contour> {};

TEST_P(PitchContour, MovesTheRightWay) {
  const auto& p = GetParam();
  auto c = p.get();
  const double early = centroidHz(*c, p.early), late = centroidHz(*c, p.late);
  // The centroid has to move by a factor of 1.1: from 1000 Hz early, a rise must pass 1100 Hz and
  // a fall must end below about 909 Hz.
  if (p.rises)
    EXPECT_GT(late, 1.1 * early);
  else
    EXPECT_LT(late, early / 1.1);
}

INSTANTIATE_TEST_SUITE_P(Clips, PitchContour,
                         ::testing::Values(Contour{"WinRises", [] { return bank().winStinger(); }, 0.0, 0.6, true},
                                           Contour{"TableStartRises", [] { return bank().tableStart(); }, 0.0, 0.3,
                                                   true},
                                           Contour{"LoseFalls", [] { return bank().loseStinger(); }, 0.0, 1.2, false},
                                           Contour{"FaultFalls", [] { return bank().fault(); }, 0.0, 0.3, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ClockWarning, TicksQuickenAcrossTheWholeClip) {
  auto c = bank().clockWarning();
  const auto ticks = onsets(*c);
  ASSERT_GE(ticks.size(), 15u);
  EXPECT_LT(ticks.front(), 0.05);
  EXPECT_GT(ticks.back(), kClockWarningSeconds - 0.5);
  // Starts at 2 because each step compares two neighbouring gaps. The 0.001 s allowance matches
  // the 1 ms blocks that onsets are timed on.
  for (size_t i = 2; i < ticks.size(); ++i)
    EXPECT_LE(ticks[i] - ticks[i - 1], ticks[i - 1] - ticks[i - 2] + 0.001) << "tick " << i;
  // Evenly spaced ticks would satisfy the loop above; these two bounds demand a real change of
  // pace.
  EXPECT_GT(ticks[1] - ticks[0], 0.8);
  EXPECT_LT(ticks.back() - ticks[ticks.size() - 2], 0.3);
}

TEST(ClockWarning, SingleTickIsOneOnset) { EXPECT_EQ(onsets(*bank().clockTick()).size(), 1u); }

TEST(RailRumble, FadesAsTheBallRunsOut) {
  auto c = bank().railRumble();
  const double len = c->lengthSeconds();
  EXPECT_LT(rms(*c, 0.75 * len, len), 0.5 * rms(*c, 0.06, 0.25 * len));
}

TEST(BallClick, VariantsDifferSlightlyAndIndicesWrap) {
  auto first = bank().ballClick(0);
  const double hz = centroidHz(*first);
  std::set<std::string> names;
  for (int v = 0; v < kBallClickVariants; ++v) {
    auto c = bank().ballClick(v);
    names.insert(c->name);
    EXPECT_NEAR(centroidHz(*c), hz, 0.15 * hz) << "variant " << v;
    if (v > 0) {
      // Compares the samples themselves, since separate clips could still hold identical sound.
      EXPECT_NE(c->samples, first->samples) << "variant " << v;
    }
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(kBallClickVariants));
  EXPECT_EQ(bank().ballClick(kBallClickVariants), first);
  EXPECT_EQ(bank().ballClick(-1), bank().ballClick(kBallClickVariants - 1));
  EXPECT_EQ(ballClick(kBallClickVariants + 2)->samples, bank().ballClick(2)->samples);
}

}  // namespace
}  // namespace rl::sound
