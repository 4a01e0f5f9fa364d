#pragma once
// Small shared pieces of the generated art: deterministic noise and smooth steps.

#include <algorithm>
#include <cstdint>

#include "platform/math/Vector.h"

namespace rl::art::detail {

// Hash noise in [0, 1): the same on every run and platform.
inline float hashNoise(int x, int y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFFFF) / 16777216.0f;
}

inline float smoothstep(float e0, float e1, float x) {
  float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

inline Color scaled(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
inline Color withAlpha(Color c, float a) { return {c.r, c.g, c.b, a}; }
inline Color added(Color c, Color d, float k) { return {c.r + d.r * k, c.g + d.g * k, c.b + d.b * k, c.a}; }

}  // namespace rl::art::detail
