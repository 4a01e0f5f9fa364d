#include <array>
#include <cmath>
#include <string>

#include "table/sound/Dsp.h"
#include "table/sound/Sounds.h"

namespace rl::sound {

using namespace dsp;

namespace {

// Phone speakers give little below ~200 Hz, so even the dull sounds keep a body above that.

// Equal-tempered pitch, semitones from A4.
double note(int semitones) { return 440.0 * std::pow(2.0, semitones / 12.0); }
constexpr int Bb3 = -11, C4 = -9, D4 = -7, Eb4 = -6, F4 = -4, G4 = -2;
constexpr int C5 = 3, E5 = 7, G5 = 10, B5 = 14, C6 = 15;

// A soft chime: mostly fundamental, upper partials fading first.
constexpr std::array<Partial, 4> kChime{{{1, 1, 1}, {2, 0.22, 0.55}, {3, 0.07, 0.35}, {4.2, 0.03, 0.2}}};
// Mallet on wood: the fourth and tenth partials give the hollow bar colour.
constexpr std::array<Partial, 3> kMallet{{{1, 1, 1}, {4, 0.25, 0.3}, {9.9, 0.05, 0.12}}};
// A rounded reed: odd harmonics, kept low so it buzzes gently instead of rasping.
constexpr std::array<Partial, 5> kReed{{{1, 1, 1}, {2, 0.12, 1}, {3, 0.3, 0.9}, {5, 0.12, 0.8}, {7, 0.05, 0.7}}};
// Brass-like: a full harmonic series with a gentle roll-off.
constexpr std::array<Partial, 6> kBrass{
    {{1, 1, 1}, {2, 0.55, 0.9}, {3, 0.35, 0.8}, {4, 0.2, 0.7}, {5, 0.1, 0.6}, {6, 0.05, 0.5}}};

// Two voices a few cents apart beat slowly, which makes a held tone feel alive.
void addDetunedNote(Signal& s, Note n, std::span<const Partial> timbre, double cents) {
  n.amp *= 0.5;
  addNote(s, n, timbre);
  n.hz *= std::pow(2.0, cents / 1200);
  addNote(s, n, timbre);
}

void addTick(Signal& s, double at, double pitch, double gain, Noise& noise) {
  static constexpr std::array<Mode, 3> kBlock{{{1900, 0.007, 1}, {2950, 0.004, 0.4}, {900, 0.010, 0.3}}};
  addModes(s, at, kBlock, pitch, gain);
  addNoiseBurst(s, at, 0.0015, 0.3 * gain, Biquad::highPass(2000), noise);
}

}  // namespace

engine::AudioClipPtr cueStrike() {
  // Leather tip on phenolic: a few heavily damped modes and a short contact scuff.
  static constexpr std::array<Mode, 4> kKnock{
      {{820, 0.016, 1, 0.08, 0.004}, {1650, 0.009, 0.6}, {2900, 0.005, 0.35}, {300, 0.02, 0.25}}};
  Signal s = silence(0.2);
  Noise noise(11);
  addModes(s, 0, kKnock);
  addNoiseBurst(s, 0, 0.004, 0.35, Biquad::bandPass(2000, 0.9), noise);
  return finish("cue_strike", std::move(s), 0.9, 0.0015, 0.03);
}

engine::AudioClipPtr ballClick(int variant) {
  const int v = ((variant % kBallClickVariants) + kBallClickVariants) % kBallClickVariants;
  static constexpr std::array<double, kBallClickVariants> kPitch{1.0, 1.04, 0.96, 1.075};
  static constexpr std::array<double, kBallClickVariants> kSparkle{1.0, 0.8, 1.15, 0.9};
  // Hard resin rings only briefly; longer and it turns into a metallic tink.
  const std::array<Mode, 4> click{
      {{3600, 0.009, 1}, {5300, 0.006, 0.6 * kSparkle[v]}, {7900, 0.004, 0.35 * kSparkle[v]}, {2200, 0.011, 0.25}}};
  Signal s = silence(0.12);
  Noise noise(100 + static_cast<uint64_t>(v));
  addModes(s, 0, click, kPitch[v]);
  addNoiseBurst(s, 0, 0.002, 0.4, Biquad::highPass(3000), noise);
  return finish("ball_click_" + std::to_string(v), std::move(s), 0.9, 0.0015, 0.02);
}

engine::AudioClipPtr cushionThump() {
  // Rubber under cloth swallows the highs; what is left is a low bump that sags in pitch.
  static constexpr std::array<Mode, 3> kThump{{{160, 0.045, 1, 0.4, 0.015}, {330, 0.026, 0.7}, {610, 0.011, 0.3}}};
  Signal s = silence(0.3);
  Noise noise(21);
  addModes(s, 0, kThump);
  addNoiseBurst(s, 0, 0.008, 0.3, Biquad::lowPass(800), noise);
  return finish("cushion_thump", std::move(s), 0.9, 0.003, 0.05);
}

engine::AudioClipPtr pocketDrop() {
  // A knock on the pocket's lip, then the ball settling in a hollow that rings, bouncing twice.
  static constexpr std::array<Mode, 3> kHollow{{{310, 0.07, 1, 0.05, 0.01}, {640, 0.045, 0.45}, {1030, 0.02, 0.2}}};
  static constexpr std::array<Mode, 1> kLip{{{900, 0.008, 0.6}}};
  Signal s = silence(0.5);
  Noise noise(31);
  addModes(s, 0, kLip);
  const std::array<double, 3> hits{0.012, 0.14, 0.215}, gains{1, 0.45, 0.2};
  for (size_t i = 0; i < hits.size(); ++i) {
    addModes(s, hits[i], kHollow, 1 - 0.02 * static_cast<double>(i), gains[i]);
    addNoiseBurst(s, hits[i], 0.02, 0.35 * gains[i], Biquad::bandPass(310, 6), noise);
  }
  return finish("pocket_drop", std::move(s), 0.85, 0.002, 0.06);
}

engine::AudioClipPtr railRumble() {
  // Rolling noise through the rail's resonances, pulsing with the ball's turns, which speed up
  // as it runs downhill, plus small clacks at the rail joints; the whole thing dies away.
  const double length = 1.1;
  Signal s = silence(length);
  Noise noise(41), clacks(42);
  Biquad body = Biquad::bandPass(240, 1.2), ring = Biquad::bandPass(480, 2.5), soften = Biquad::lowPass(500);
  double roll = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double x = soften(noise.next());
    roll += 2 * kPi * (9 + 5 * t / length) / kRate;
    const double pulse = 1 + 0.35 * std::sin(roll);
    const double fade = std::pow(1 - t / length, 1.4);
    s[i] = (body(x) + 0.3 * ring(x)) * pulse * fade;
  }
  static constexpr std::array<Mode, 2> kJoint{{{780, 0.006, 1}, {1350, 0.004, 0.4}}};
  for (double t = 0.08; t < length - 0.2; t += clacks.range(0.07, 0.14)) {
    const double fade = std::pow(1 - t / length, 1.4);
    addModes(s, t, kJoint, clacks.range(0.95, 1.05), 0.12 * fade);
  }
  return finish("rail_rumble", std::move(s), 0.7, 0.05, 0.08);
}

engine::AudioClipPtr turnStart() {
  Signal s = silence(0.8);
  addNote(s, {.at = 0, .hz = note(E5), .amp = 1, .length = 0.8, .attack = 0.008, .tau = 0.25}, kChime);
  addNote(s, {.at = 0.07, .hz = note(B5), .amp = 0.6, .length = 0.73, .attack = 0.008, .tau = 0.22}, kChime);
  return finish("turn_start", std::move(s), 0.55, 0.004, 0.05);
}

engine::AudioClipPtr tableStart() {
  // A rising major arpeggio on a mallet, landing on the octave.
  Signal s = silence(1.0);
  const std::array<int, 4> notes{C5, E5, G5, C6};
  for (size_t i = 0; i < notes.size(); ++i) {
    const double at = 0.09 * static_cast<double>(i);
    const bool last = i + 1 == notes.size();
    addNote(s,
            {.at = at,
             .hz = note(notes[i]),
             .amp = last ? 1 : 0.8,
             .length = 1.0 - at,
             .attack = 0.004,
             .tau = last ? 0.3 : 0.2},
            kMallet);
  }
  return finish("table_start", std::move(s), 0.65, 0.003, 0.06);
}

engine::AudioClipPtr fault() {
  // A falling fourth on a soft reed, detuned so it buzzes without sounding harsh.
  Signal s = silence(0.6);
  addDetunedNote(s, {.at = 0, .hz = note(Eb4), .amp = 1, .length = 0.22, .attack = 0.012, .tau = 0.3}, kReed, 9);
  addDetunedNote(s, {.at = 0.2, .hz = note(Bb3), .amp = 1, .length = 0.4, .attack = 0.015, .tau = 0.25}, kReed, 9);
  return finish("fault", std::move(s), 0.55, 0.008, 0.06);
}

engine::AudioClipPtr endOfFrame() {
  // A strummed C major chord over a low G that settles.
  Signal s = silence(1.4);
  const std::array<int, 4> notes{G4, C5, E5, G5};
  for (size_t i = 0; i < notes.size(); ++i) {
    const double at = 0.045 * static_cast<double>(i);
    addNote(s, {.at = at, .hz = note(notes[i]), .amp = 0.8, .length = 1.4 - at, .attack = 0.006, .tau = 0.45}, kChime);
  }
  return finish("end_of_frame", std::move(s), 0.65, 0.004, 0.1);
}

engine::AudioClipPtr clockTick() {
  Signal s = silence(0.07);
  Noise noise(51);
  addTick(s, 0, 1, 1, noise);
  return finish("clock_tick", std::move(s), 0.75, 0.001, 0.015);
}

engine::AudioClipPtr clockWarning() {
  // The tick rate grows exponentially from 1/s to 4/s; tick n sits where the rate's integral
  // reaches n.
  const double T = kClockWarningSeconds, r0 = 1, k = 4;
  Signal s = silence(T);
  Noise noise(61);
  for (int n = 0;; ++n) {
    const double at = 0.01 + T / std::log(k) * std::log(1 + n * std::log(k) / (r0 * T));
    if (at > T - 0.08) break;
    const double urgency = at / T;
    addTick(s, at, 1 + 0.08 * urgency, 0.6 + 0.4 * urgency, noise);
  }
  return finish("clock_warning", std::move(s), 0.75, 0.001, 0.02);
}

engine::AudioClipPtr winStinger() {
  // A quick rising fanfare that opens into a held major chord with a little vibrato.
  Signal s = silence(2.0);
  const std::array<int, 3> run{C5, E5, G5};
  for (size_t i = 0; i < run.size(); ++i)
    addNote(s,
            {.at = 0.11 * static_cast<double>(i),
             .hz = note(run[i]),
             .amp = 0.8,
             .length = 0.16,
             .attack = 0.012,
             .tau = 0.4},
            kBrass);
  for (int pitch : {C5, E5, G5, C6})
    addNote(s,
            {.at = 0.33,
             .hz = note(pitch),
             .amp = pitch == C6 ? 0.7 : 0.45,
             .length = 1.67,
             .attack = 0.02,
             .tau = 0.7,
             .vibratoHz = 5.5,
             .vibratoDepth = 0.003},
            kBrass);
  return finish("win_stinger", std::move(s), 0.75, 0.008, 0.15);
}

engine::AudioClipPtr loseStinger() {
  // Three falling steps and a long sagging last note.
  Signal s = silence(2.0);
  const std::array<int, 3> steps{G4, F4, D4};
  for (size_t i = 0; i < steps.size(); ++i)
    addDetunedNote(s,
                   {.at = 0.3 * static_cast<double>(i),
                    .hz = note(steps[i]),
                    .amp = 0.9,
                    .length = 0.32,
                    .attack = 0.015,
                    .tau = 0.5},
                   kReed, 7);
  addDetunedNote(s,
                 {.at = 0.9,
                  .hz = note(C4),
                  .amp = 1,
                  .length = 1.1,
                  .attack = 0.02,
                  .tau = 0.6,
                  .vibratoHz = 4.5,
                  .vibratoDepth = 0.006},
                 kReed, 7);
  return finish("lose_stinger", std::move(s), 0.7, 0.01, 0.2);
}

engine::AudioClipPtr buttonClick() {
  static constexpr std::array<Mode, 2> kClick{{{1600, 0.004, 1}, {3200, 0.002, 0.3}}};
  Signal s = silence(0.04);
  addModes(s, 0, kClick);
  return finish("button_click", std::move(s), 0.5, 0.001, 0.01);
}

}  // namespace rl::sound
