/*
 * Converts colours to and from packed pixels and writes them into a texture; set() and fill()
 * leave the version alone, so touch() must follow.
 */
#include "platform/engine/Texture.h"

#include <algorithm>
#include <cmath>

namespace rl::engine {

uint64_t Texture::nextId() {
  static uint64_t next = 1;
  return next++;
}

// Clamps, then rounds: {1, 0.5, 0, 1} packs to 0xFFFF8000, as 127.5 rounds up to 128.
uint32_t Texture::pack(Color c) {
  auto ch = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return (ch(c.a) << 24) | (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

Color Texture::unpack(uint32_t p) {
  return {((p >> 16) & 255) / 255.0f, ((p >> 8) & 255) / 255.0f, (p & 255) / 255.0f, ((p >> 24) & 255) / 255.0f};
}

void Texture::set(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  at(x, y) = pack(c);
}

void Texture::fill(Color c) { std::fill(px_.begin(), px_.end(), pack(c)); }

}  // namespace rl::engine
