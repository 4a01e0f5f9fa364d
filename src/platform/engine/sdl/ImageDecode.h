#pragma once
// Pictures downloaded from the web (profile pictures, icons) as textures. Names no platform
// library, so game code may use it.

#include <string_view>

#include "platform/engine/Texture.h"

namespace rl::engine {

// PNG or JPEG bytes as a texture; null when the bytes are no picture SDL_image can read.
TexturePtr decodeImage(std::string_view bytes);

}  // namespace rl::engine
