/*
 * Draws the engine's triangles and text through an SDL renderer it uses but does not own.
 * drawTriangles() fetches the SDL copy of a texture from upload(), which creates or refreshes it
 * as needed and marks it with the current frame. endFrame() advances that frame count and frees
 * copies left unused too long. textTexture() renders white glyphs with a cached font into an
 * ordinary engine texture, which then takes the same path as a picture.
 */
#include "platform/engine/sdl/SdlRenderDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace rl::engine {

namespace {
const char* kFontRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kFontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
Uint8 channel(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
}  // namespace

SdlRenderDevice::SdlRenderDevice(SDL_Renderer* renderer) : renderer_(renderer) {
  if (!TTF_WasInit()) TTF_Init();
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

// SDL frees a renderer's textures along with it, so this device must be destroyed before its
// renderer.
SdlRenderDevice::~SdlRenderDevice() {
  for (auto& [id, u] : textures_) SDL_DestroyTexture(u.tex);
  for (auto& [key, f] : fonts_) TTF_CloseFont(f);
}

void SdlRenderDevice::clear(Color c) {
  SDL_SetRenderDrawColor(renderer_, channel(c.r), channel(c.g), channel(c.b), 255);
  SDL_RenderClear(renderer_);
}

SDL_Texture* SdlRenderDevice::upload(const Texture& t) {
  // An id not seen before gets an empty entry here; if creating its texture fails, the entry stays
  // empty and the next draw tries again.
  Uploaded& u = textures_[t.id()];
  u.lastFrame = frame_;
  if (u.tex && u.version == t.version()) return u.tex;
  if (!u.tex) {
    // SDL reads this hint when a texture is created, so the filter is settled at first upload;
    // later pixel changes keep it.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, t.linearFilter ? "1" : "0");
    u.tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, t.width(), t.height());
    if (!u.tex) return nullptr;
    SDL_SetTextureBlendMode(u.tex, SDL_BLENDMODE_BLEND);
  }
  SDL_UpdateTexture(u.tex, nullptr, t.pixels().data(), t.width() * 4);
  u.version = t.version();
  return u.tex;
}

void SdlRenderDevice::drawTriangles(const Texture* texture, const std::vector<Vertex>& vertices,
                                    const std::vector<int>& indices) {
  if (vertices.empty() || indices.empty()) return;
  // With no texture, or after a failed upload, the triangles are drawn in their vertex colours
  // alone.
  SDL_Texture* tex = texture && texture->width() > 0 ? upload(*texture) : nullptr;
  scratch_.resize(vertices.size());
  for (size_t i = 0; i < vertices.size(); ++i) {
    const Vertex& v = vertices[i];
    // SDL2 refuses the whole draw when one uv leaves [0, 1]; a rounding error on a quad's edge
    // (a radial fill's rim) must not blank it.
    scratch_[i] = {{v.pos.x, v.pos.y},
                   {channel(v.color.r), channel(v.color.g), channel(v.color.b), channel(v.color.a)},
                   {std::clamp(v.uv.x, 0.0f, 1.0f), std::clamp(v.uv.y, 0.0f, 1.0f)}};
  }
  SDL_RenderGeometry(renderer_, tex, scratch_.data(), static_cast<int>(scratch_.size()), indices.data(),
                     static_cast<int>(indices.size()));
}

TTF_Font* SdlRenderDevice::font(int px, bool bold) {
  auto key = std::make_pair(px, bold);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  TTF_Font* f = TTF_OpenFont(bold ? kFontBold : kFontRegular, px);
  if (!f && !fontWarned_) {
    std::fprintf(stderr, "render: cannot open the DejaVu font (%s); text is not drawn\n", TTF_GetError());
    fontWarned_ = true;
  }
  // A failed open is cached as null, so the file isn't tried again for that size and weight on
  // each text.
  fonts_[key] = f;
  return f;
}

TexturePtr SdlRenderDevice::textTexture(const std::string& text, int pixelHeight, bool bold) {
  TTF_Font* f = font(std::max(1, pixelHeight), bold);
  // Callers get a 1x1 texture rather than null, both here and when rendering or converting fails.
  if (!f || text.empty()) return std::make_shared<Texture>(1, 1);
  // White lets the vertex colour alone decide how the text looks, so one texture serves every
  // tint.
  SDL_Surface* s = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255});
  if (!s) return std::make_shared<Texture>(1, 1);
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  if (!argb) return std::make_shared<Texture>(1, 1);
  auto tex = std::make_shared<Texture>(argb->w, argb->h);
  SDL_LockSurface(argb);
  // Copied row by row because the surface's pitch may be wider than its pixels.
  for (int y = 0; y < argb->h; ++y)
    std::memcpy(&tex->at(0, y), static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch,
                static_cast<size_t>(argb->w) * 4);
  SDL_UnlockSurface(argb);
  SDL_FreeSurface(argb);
  tex->touch();
  return tex;
}

void SdlRenderDevice::setClip(const ClipRect* clip) {
  if (!clip) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    return;
  }
  SDL_Rect r{clip->x, clip->y, clip->w, clip->h};
  SDL_RenderSetClipRect(renderer_, &r);
}

void SdlRenderDevice::endFrame() {
  ++frame_;
  for (auto it = textures_.begin(); it != textures_.end();) {
    // A texture last drawn in frame 10 is freed when the count reaches 311; drawing it again
    // uploads it anew.
    if (frame_ - it->second.lastFrame > 300) {
      SDL_DestroyTexture(it->second.tex);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace rl::engine
