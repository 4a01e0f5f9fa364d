#include "table/TableArt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace rl::art {

namespace {
// A small deterministic hash noise in [0, 1), so the art is the same on every run.
float noise(int x, int y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFFFF) / 16777216.0f;
}
float smooth(float e0, float e1, float x) {
  float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}
Color scaled(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
}  // namespace

engine::TexturePtr cloth(int w, int h, Color base) {
  auto t = std::make_shared<engine::Texture>(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float dx = (static_cast<float>(x) / w - 0.5f) * 2, dy = (static_cast<float>(y) / h - 0.5f) * 2;
      float r = std::sqrt(dx * dx * 0.8f + dy * dy * 0.8f);
      float light = 1.08f - 0.28f * smooth(0.35f, 1.25f, r);
      float nap = 0.97f + 0.06f * noise(x, y, 7);
      t->set(x, y, scaled(base, light * nap));
    }
  t->touch();
  return t;
}

engine::TexturePtr wood(int w, int h) {
  auto t = std::make_shared<engine::Texture>(w, h);
  const Color dark = Color::rgb255(74, 38, 18), light = Color::rgb255(122, 66, 32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float fy = static_cast<float>(y) / h;
      float grain = 0.5f + 0.5f * std::sin(fy * 38.0f + std::sin(static_cast<float>(x) * 0.013f) * 2.5f +
                                          noise(x / 9, y / 2, 3) * 0.8f);
      Color c = Color::lerp(dark, light, 0.35f + 0.4f * grain);
      float edge = smooth(0.8f, 1.0f, fy);  // inner edge highlight
      c = Color::lerp(c, Color::rgb255(190, 120, 70), edge * 0.45f);
      t->set(x, y, scaled(c, 0.94f + 0.08f * noise(x, y, 11)));
    }
  t->touch();
  return t;
}

engine::TexturePtr pocket(int px) {
  auto t = std::make_shared<engine::Texture>(px, px);
  float c = (px - 1) * 0.5f;
  for (int y = 0; y < px; ++y)
    for (int x = 0; x < px; ++x) {
      float r = std::hypot(x - c, y - c) / (px * 0.5f);
      if (r > 1) { t->set(x, y, Color::clear()); continue; }
      float alpha = 1 - smooth(0.94f, 1.0f, r);
      Color rim = Color::rgb255(58, 36, 22);
      Color hole = scaled(Color::rgb255(10, 10, 10), 0.4f + 0.6f * r);
      Color col = r > 0.78f ? scaled(rim, 0.8f + 0.4f * noise(x, y, 5) * (1 - r) * 4) : hole;
      col.a = alpha;
      t->set(x, y, col);
    }
  t->touch();
  return t;
}

engine::TexturePtr diamond(int px) {
  auto t = std::make_shared<engine::Texture>(px, px);
  float c = (px - 1) * 0.5f;
  for (int y = 0; y < px; ++y)
    for (int x = 0; x < px; ++x) {
      float d = (std::abs(x - c) + std::abs(y - c) * 1.6f) / (px * 0.5f);
      Color col = Color::rgb255(236, 228, 210);
      col.a = 1 - smooth(0.8f, 1.0f, d);
      t->set(x, y, col);
    }
  t->touch();
  return t;
}

engine::TexturePtr disc(int px) {
  auto t = std::make_shared<engine::Texture>(px, px);
  float c = (px - 1) * 0.5f;
  for (int y = 0; y < px; ++y)
    for (int x = 0; x < px; ++x) {
      float r = std::hypot(x - c, y - c) / (px * 0.5f);
      t->set(x, y, {1, 1, 1, 1 - smooth(0.92f, 1.0f, r)});
    }
  t->touch();
  return t;
}

}  // namespace rl::art
