#pragma once
// A render device over an SDL renderer: the window's, or a software renderer drawing into a
// surface for headless frames. Uploads textures on first use and after they change.

#include <SDL.h>
#include <SDL_ttf.h>

#include <map>
#include <unordered_map>

#include "platform/engine/Backend.h"

namespace rl::engine {

class SdlRenderDevice : public RenderDevice {
 public:
  explicit SdlRenderDevice(SDL_Renderer* renderer);
  ~SdlRenderDevice() override;
  SdlRenderDevice(const SdlRenderDevice&) = delete;
  SdlRenderDevice& operator=(const SdlRenderDevice&) = delete;

  void clear(Color c) override;
  void drawTriangles(const Texture* texture, const std::vector<Vertex>& vertices,
                     const std::vector<int>& indices) override;
  TexturePtr textTexture(const std::string& text, int pixelHeight, bool bold) override;
  void setClip(const ClipRect* clip) override;
  // Frees textures not drawn for a while; call once per drawn frame.
  void endFrame();

 private:
  struct Uploaded {
    SDL_Texture* tex = nullptr;
    uint64_t version = 0;
    uint64_t lastFrame = 0;
  };
  SDL_Texture* upload(const Texture& t);
  TTF_Font* font(int px, bool bold);

  SDL_Renderer* renderer_;
  std::unordered_map<uint64_t, Uploaded> textures_;
  std::map<std::pair<int, bool>, TTF_Font*> fonts_;
  std::vector<SDL_Vertex> scratch_;
  uint64_t frame_ = 0;
  bool fontWarned_ = false;
};

}  // namespace rl::engine
