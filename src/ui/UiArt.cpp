/*
 * Paints rounded rectangles into textures one pixel at a time and hands them out through the
 * engine's texture cache. The cache key holds both sizes, the radius and both colours, so two
 * requests share a picture only when all of these match.
 */
#include "ui/UiArt.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/TextureCache.h"

namespace rl::art {

namespace {
std::string keyOf(int v) { return std::to_string(v); }
std::string keyOf(Color c) {
  return std::to_string(c.r) + ":" + std::to_string(c.g) + ":" + std::to_string(c.b) + ":" + std::to_string(c.a);
}
}  // namespace

engine::TexturePtr roundedRectPainted(int w, int h, int radius, Color top, Color bottom) {
  auto t = std::make_shared<engine::Texture>(w, h);
  // The radius cannot exceed half the shorter side: 100x40 with radius 30 gives 20, so the ends
  // become half circles.
  float r = static_cast<float>(std::min(radius, std::min(w, h) / 2));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Distance outside the rounded shape, for a one-pixel soft edge.
      float qx = std::max(std::abs(x + 0.5f - w * 0.5f) - (w * 0.5f - r), 0.0f);
      float qy = std::max(std::abs(y + 0.5f - h * 0.5f) - (h * 0.5f - r), 0.0f);
      float d = std::hypot(qx, qy) - r;
      Color c = Color::lerp(top, bottom, static_cast<float>(y) / std::max(1, h - 1));
      // A light line just inside the top edge gives the button its bevel.
      if (y < h * 0.5f) c = Color::lerp(c, Color::white(), 0.08f * (1 - static_cast<float>(y) / (h * 0.5f)));
      // Here d is negative inside the shape: -0.5 keeps the full alpha, 0 halves it and 0.5 clears
      // it.
      c.a *= std::clamp(0.5f - d, 0.0f, 1.0f);
      t->set(x, y, c);
    }
  t->touch();
  return t;
}

engine::TexturePtr roundedRect(int w, int h, int radius, Color top, Color bottom) {
  return engine::cachedTexture(
      "roundedRect," + keyOf(w) + "," + keyOf(h) + "," + keyOf(radius) + "," + keyOf(top) + "," + keyOf(bottom),
      [&] { return roundedRectPainted(w, h, radius, top, bottom); });
}

}  // namespace rl::art
