/*
 * Builds sounds by adding voices into a buffer of doubles and turning the result into 16-bit
 * samples. A caller sizes the buffer with silence(), mixes in modes, noise bursts and notes in
 * turn, then passes it to finish(). The voices add to what is there and stop at the buffer's end,
 * so they overlap freely but never lengthen it. Levels may exceed 1 until finish() rescales them.
 */
#include "table/sound/Dsp.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace rl::sound::dsp {

namespace {
size_t sampleAt(double t) { return t <= 0 ? 0 : static_cast<size_t>(std::lround(t * kRate)); }
// Below this a decaying voice is inaudible after quantising, so it stops early.
constexpr double kFloor = 1e-6;
}  // namespace

Signal silence(double secs) { return Signal(sampleAt(secs), 0.0); }
double seconds(const Signal& s) { return static_cast<double>(s.size()) / kRate; }

Noise::Noise(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {
  // Zero is a fixed point of the shifts and xors below, so a zero state would yield the same value
  // forever.
  if (state_ == 0) state_ = 1;
}

double Noise::next() {
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  uint64_t r = state_ * 2685821657736338717ull;
  // The top 53 bits fill a double exactly; scaled by 2^-52 they span [0, 2), then shift down to
  // [-1, 1).
  return static_cast<double>(r >> 11) * 0x1.0p-52 - 1.0;
}

Biquad::Biquad(double b0, double b1, double b2, double a0, double a1, double a2)
    : b0_(b0 / a0), b1_(b1 / a0), b2_(b2 / a0), a1_(a1 / a0), a2_(a2 / a0) {}

Biquad Biquad::lowPass(double hz, double q) {
  double w = 2 * kPi * hz / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
  return {(1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha};
}

Biquad Biquad::highPass(double hz, double q) {
  double w = 2 * kPi * hz / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
  return {(1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha};
}

Biquad Biquad::bandPass(double hz, double q) {
  double w = 2 * kPi * hz / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
  return {alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha};
}

double Biquad::operator()(double x) {
  double y = b0_ * x + z1_;
  // z1_ needs the previous z2_, so it must be updated first. Both carry over between calls, so one
  // filter object should serve one continuous stream.
  z1_ = b1_ * x - a1_ * y + z2_;
  z2_ = b2_ * x - a2_ * y;
  return y;
}

void addMode(Signal& s, double at, const Mode& m) {
  const double step = std::exp(-1.0 / (m.tau * kRate));
  const double glideStep = m.glideTau > 0 ? std::exp(-1.0 / (m.glideTau * kRate)) : 0;
  double env = m.amp, bend = m.glide, phase = 0;
  // The floor is reached after about 13.8 tau, so a tau of 0.007 s ends after roughly 0.1 s. The
  // 1e-12 stops a zero-amplitude mode at once.
  for (size_t i = sampleAt(at); i < s.size() && env > kFloor * std::abs(m.amp) + 1e-12; ++i) {
    s[i] += env * std::sin(phase);
    // Phase is accumulated rather than computed from time, so the changing pitch never makes the
    // wave jump.
    phase += 2 * kPi * m.hz * (1 + bend) / kRate;
    env *= step;
    bend *= glideStep;
  }
}

void addModes(Signal& s, double at, std::span<const Mode> modes, double pitch, double gain) {
  for (Mode m : modes) {
    m.hz *= pitch;
    m.amp *= gain;
    addMode(s, at, m);
  }
}

// The filter is a copy, so the caller's keeps its state, while the noise is shared and advances:
// later bursts from the same source differ.
void addNoiseBurst(Signal& s, double at, double tau, double amp, Biquad filter, Noise& noise) {
  const double step = std::exp(-1.0 / (tau * kRate));
  double env = amp;
  for (size_t i = sampleAt(at); i < s.size() && env > kFloor * amp; ++i) {
    s[i] += env * filter(noise.next());
    env *= step;
  }
}

void addNote(Signal& s, const Note& n, std::span<const Partial> timbre) {
  const size_t start = sampleAt(n.at), count = sampleAt(n.length);
  // The release takes at most a quarter of the note: a length of 0.16 s gives 0.04 s instead of
  // 0.06.
  const double release = std::min(0.06, n.length / 4);
  for (const Partial& p : timbre) {
    const double hz = n.hz * p.ratio;
    // Partials above 19845 Hz are dropped before they can pass half the sample rate and fold back
    // as false lower tones.
    if (hz > 0.45 * kRate) continue;
    const double tau = n.tau * p.decayScale;
    double phase = 0;
    for (size_t k = 0; k < count && start + k < s.size(); ++k) {
      const double t = static_cast<double>(k) / kRate;
      // The attack rises to 1 just where the decay starts from 1, so they join without a step. A
      // zero attack goes straight to the decay and never divides.
      double env = t < n.attack ? std::pow(std::sin(kPi / 2 * t / n.attack), 2) : std::exp(-(t - n.attack) / tau);
      const double left = n.length - t;
      if (left < release) env *= std::pow(std::sin(kPi / 2 * left / release), 2);
      s[start + k] += n.amp * p.weight * env * std::sin(phase);
      const double vibrato = 1 + n.vibratoDepth * std::sin(2 * kPi * n.vibratoHz * t);
      phase += 2 * kPi * hz * vibrato / kRate;
    }
  }
}

engine::AudioClipPtr finish(std::string name, Signal s, double peak, double fadeIn, double fadeOut) {
  const size_t n = s.size();
  const size_t in = std::min(n, sampleAt(fadeIn)), out = std::min(n, sampleAt(fadeOut));
  // Raised-cosine ramps: zero at the very ends and smooth into the body, so no step is heard.
  for (size_t i = 0; i < in; ++i) s[i] *= std::pow(std::sin(kPi / 2 * static_cast<double>(i) / in), 2);
  for (size_t i = 0; i < out; ++i) s[n - 1 - i] *= std::pow(std::sin(kPi / 2 * static_cast<double>(i) / out), 2);

  // The peak is measured after the fades, so a loud start that was faded does not hold the level
  // down. An all-zero signal gets scale 0 and stays silent.
  double loudest = 0;
  for (double x : s) loudest = std::max(loudest, std::abs(x));
  const double scale = loudest > 0 ? peak / loudest : 0;

  auto clip = std::make_shared<engine::AudioClip>();
  clip->name = std::move(name);
  clip->sampleRate = kRate;
  clip->samples.reserve(n);
  for (double x : s)
    clip->samples.push_back(static_cast<int16_t>(std::clamp(std::lround(x * scale * 32767), -32767L, 32767L)));
  return clip;
}

}  // namespace rl::sound::dsp
