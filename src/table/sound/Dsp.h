#pragma once
// Building blocks for the table's synthesised sounds: seeded noise, filters, decaying modes,
// enveloped notes, and the final fade/normalise step. Everything here is deterministic.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/Backend.h"

namespace rl::sound::dsp {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

using Signal = std::vector<double>;

Signal silence(double seconds);
double seconds(const Signal& s);

// xorshift64*, uniform in [-1, 1).
class Noise {
 public:
  explicit Noise(uint64_t seed);
  double next();
  // Uniform in [lo, hi).
  double range(double lo, double hi) { return lo + (next() + 1) * 0.5 * (hi - lo); }

 private:
  uint64_t state_;
};

// Second-order filter, RBJ cookbook coefficients.
class Biquad {
 public:
  static Biquad lowPass(double hz, double q = 0.7071);
  static Biquad highPass(double hz, double q = 0.7071);
  // Unity gain at the centre.
  static Biquad bandPass(double hz, double q);
  double operator()(double x);

 private:
  Biquad(double b0, double b1, double b2, double a0, double a1, double a2);
  double b0_, b1_, b2_, a1_, a2_;
  double z1_ = 0, z2_ = 0;
};

// An exponentially decaying sine; glide bends the pitch down from hz * (1 + glide) at the hit.
struct Mode {
  double hz;
  double tau;
  double amp;
  double glide = 0;
  double glideTau = 0.01;
};
void addMode(Signal& s, double at, const Mode& m);
void addModes(Signal& s, double at, std::span<const Mode> modes, double pitch = 1, double gain = 1);

// Filtered noise with an exponential decay.
void addNoiseBurst(Signal& s, double at, double tau, double amp, Biquad filter, Noise& noise);

struct Partial {
  double ratio;
  double weight;
  double decayScale = 1;  // higher partials usually die sooner
};
struct Note {
  double at;
  double hz;
  double amp;
  double length;  // released to silence by then
  double attack = 0.005;
  double tau = 0.3;  // decay after the attack
  double vibratoHz = 0;
  double vibratoDepth = 0;  // fraction of the pitch
};
void addNote(Signal& s, const Note& n, std::span<const Partial> timbre);

// Fades both ends, scales the loudest sample to peak (of full scale) and quantises.
engine::AudioClipPtr finish(std::string name, Signal s, double peak, double fadeIn, double fadeOut);

}  // namespace rl::sound::dsp
