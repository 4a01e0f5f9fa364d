#pragma once
// Pictures that come from outside (web downloads, the file cache) as textures, and textures as
// PNG files. Anything that is not a PNG, or is bigger than the caller allows, is refused before
// a pixel is decoded: a small file may claim a huge image.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/engine/Texture.h"

namespace rl {

struct PictureLimits {
  std::size_t maxBytes = 1u << 20;
  int maxSide = 1024;  // pixels, width and height
};

struct DecodedPicture {
  engine::TexturePtr texture;  // null when refused
  std::string error;           // why it was refused, for a log line
};

DecodedPicture decodePng(std::string_view bytes, const PictureLimits& limits = {});

// The texture as PNG bytes; empty when it cannot be encoded.
std::string encodePng(const engine::Texture& texture);

}  // namespace rl
