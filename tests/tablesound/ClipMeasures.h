#pragma once
// Cheap measurements of a clip for judging its shape and character.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "platform/engine/Backend.h"

namespace rl::sound::testing {

inline double level(int16_t s) { return s / 32767.0; }

inline size_t sampleAt(const engine::AudioClip& c, double seconds) {
  return std::min(c.samples.size(), static_cast<size_t>(std::max(0.0, seconds) * c.sampleRate));
}

// Loudest sample between two times, as a fraction of full scale.
inline double peak(const engine::AudioClip& c, double from = 0, double to = 1e9) {
  double p = 0;
  for (size_t i = sampleAt(c, from); i < sampleAt(c, to); ++i) p = std::max(p, std::abs(level(c.samples[i])));
  return p;
}

inline double rms(const engine::AudioClip& c, double from, double to) {
  const size_t a = sampleAt(c, from), b = sampleAt(c, to);
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += level(c.samples[i]) * level(c.samples[i]);
  return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0;
}

// Power-weighted mean frequency of a Hann-windowed stretch starting at `from`.
inline double centroidHz(const engine::AudioClip& c, double from = 0, size_t window = 2048) {
  const size_t a = sampleAt(c, from), n = std::min(window, c.samples.size() - a);
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i)
    x[i] = level(c.samples[a + i]) *
           (0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n)));
  double weighted = 0, total = 0;
  for (size_t k = 1; k < n / 2; ++k) {
    double re = 0, im = 0;
    const double w = 2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
    for (size_t i = 0; i < n; ++i) {
      re += x[i] * std::cos(w * static_cast<double>(i));
      im -= x[i] * std::sin(w * static_cast<double>(i));
    }
    const double power = re * re + im * im, hz = static_cast<double>(k) * c.sampleRate / static_cast<double>(n);
    weighted += power * hz;
    total += power;
  }
  return total > 0 ? weighted / total : 0;
}

// Times (s) where the clip rises above `rise` of its peak out of a spell quieter than `quiet`
// lasting from 25 ms to 5 ms before; judged on 1 ms blocks.
inline std::vector<double> onsets(const engine::AudioClip& c, double rise = 0.25, double quiet = 0.03) {
  const double p = peak(c);
  const size_t block = static_cast<size_t>(c.sampleRate / 1000);
  std::vector<double> loudest(c.samples.size() / block, 0.0);
  for (size_t i = 0; i < loudest.size() * block; ++i)
    loudest[i / block] = std::max(loudest[i / block], std::abs(level(c.samples[i])));
  std::vector<size_t> found;
  for (size_t j = 0; j < loudest.size(); ++j) {
    if (loudest[j] < rise * p || (!found.empty() && j - found.back() < 25)) continue;
    bool quietBefore = true;
    for (size_t k = j >= 25 ? j - 25 : 0; k + 5 <= j; ++k) quietBefore = quietBefore && loudest[k] < quiet * p;
    if (quietBefore) found.push_back(j);
  }
  std::vector<double> out;
  for (size_t j : found) out.push_back(static_cast<double>(j * block) / c.sampleRate);
  return out;
}

}  // namespace rl::sound::testing
