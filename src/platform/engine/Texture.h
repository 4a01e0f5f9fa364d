#pragma once
// Pictures as RGBA pixels in memory: generated art, decoded PNGs and rendered text all end
// up here; a render device uploads a texture when it first draws it or when its version changes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/Vector.h"

namespace rl::engine {

class Texture {
 public:
  Texture(int width, int height) : w_(width), h_(height), px_(static_cast<size_t>(width) * height, 0u) {}

  int width() const { return w_; }
  int height() const { return h_; }
  // Pixels as 0xAARRGGBB, row 0 at the top.
  const std::vector<uint32_t>& pixels() const { return px_; }
  uint32_t& at(int x, int y) { return px_[static_cast<size_t>(y) * w_ + x]; }
  uint32_t at(int x, int y) const { return px_[static_cast<size_t>(y) * w_ + x]; }
  void set(int x, int y, Color c);
  void fill(Color c);
  // Call after changing pixels so that devices upload them again.
  void touch() { ++version_; }
  uint64_t version() const { return version_; }
  uint64_t id() const { return id_; }
  bool linearFilter = true;

  static uint32_t pack(Color c);
  static Color unpack(uint32_t argb);

 private:
  int w_, h_;
  std::vector<uint32_t> px_;
  uint64_t version_ = 1;
  uint64_t id_ = nextId();
  static uint64_t nextId();
};

using TexturePtr = std::shared_ptr<Texture>;

}  // namespace rl::engine
