/*
 * Turns encoded picture bytes into a texture by way of two SDL surfaces, and returns null when a
 * step fails.
 */
#include "platform/engine/sdl/ImageDecode.h"

#include <SDL.h>
#include <SDL_image.h>

namespace rl::engine {

TexturePtr decodeImage(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return nullptr;
  // SDL_image closes rw even when decoding fails, so no path below frees it.
  SDL_Surface* loaded = IMG_Load_RW(rw, /*freesrc=*/1);
  if (!loaded) return nullptr;
  // ARGB8888 matches the packed layout of Texture, so the pixels copy over unchanged.
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (!argb) return nullptr;
  auto tex = std::make_shared<Texture>(argb->w, argb->h);
  SDL_LockSurface(argb);
  for (int y = 0; y < argb->h; ++y) {
    // Rows are stepped by pitch, which may exceed width * 4.
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
    for (int x = 0; x < argb->w; ++x) tex->at(x, y) = row[x];
  }
  SDL_UnlockSurface(argb);
  SDL_FreeSurface(argb);
  tex->touch();
  return tex;
}

}  // namespace rl::engine
