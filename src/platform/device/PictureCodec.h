#pragma once
// Pictures that come from outside (web downloads, the file cache) as textures, and textures as
// PNG files. Anything that is not a PNG or a JPEG, or is bigger than the caller allows, is
// refused before a pixel buffer is allocated: a small file may claim a huge image. Decoding runs
// on the caller's thread (the game loop), so the limits also bound how long it takes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine/Texture.h"

namespace rl {

struct PictureLimits {
  std::size_t maxBytes = 2u << 20;
  int maxSide = 2048;                  // pixels, width and height
  std::uint64_t maxPixels = 1u << 20;  // width times height; also keeps a decode on the loop to tens of ms
};

struct DecodedPicture {
  engine::TexturePtr texture;  // null when refused
  std::string error;           // why it was refused, for a log line
};

// PNG or JPEG bytes as a texture. Never throws: a refused, damaged or unreadable picture is an
// error, and the caller shows what it shows for a missing picture.
DecodedPicture decodePicture(std::string_view bytes, const PictureLimits& limits = {});

// The texture as PNG bytes; empty when it cannot be encoded.
std::string encodePng(const engine::Texture& texture);

}  // namespace rl
