#pragma once
// Generated pictures for the menus: rounded buttons and panels with a gentle gradient.

#include "platform/engine/Texture.h"

namespace rl::art {

// A rounded rectangle, w x h pixels, corner radius in pixels, shaded from top to bottom.
engine::TexturePtr roundedRect(int w, int h, int radius, Color top, Color bottom);

}  // namespace rl::art
