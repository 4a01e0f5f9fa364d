// The two SDL backends: a window with a hardware renderer and the mixer, and a headless one
// that draws into a surface only when a frame is to be captured.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>

#include "platform/engine/sdl/BackendFactory.h"
#include "platform/engine/sdl/SdlAudio.h"
#include "platform/engine/sdl/SdlEvents.h"
#include "platform/engine/sdl/SdlRenderDevice.h"

namespace rl::engine {

namespace {

// Reads the renderer's current target into a temporary surface and writes that as PNG. It must run
// before the frame is presented, since the back buffer's contents are undefined afterwards.
bool savePng(SDL_Renderer* r, int w, int h, const std::string& path) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return false;
  bool ok = SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0 &&
            IMG_SavePNG(s, path.c_str()) == 0;
  if (!ok) std::fprintf(stderr, "screenshot: cannot write %s (%s)\n", path.c_str(), SDL_GetError());
  SDL_FreeSurface(s);
  return ok;
}

// Owns the window, its renderer, the drawing device and the audio. open() must succeed before the
// other calls; when it fails partway, the destructor cleans up whatever was built.
class WindowBackend : public Backend {
 public:
  bool open(const BackendOptions& o) {
    // Otherwise a touch would also arrive as mouse events, and a mouse press as a touch, so one
    // tap could count twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) return false;
    const int x = o.left >= 0 ? o.left : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    const int y = o.top >= 0 ? o.top : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    window_ = SDL_CreateWindow(o.title.c_str(), x, y, o.width, o.height, SDL_WINDOW_RESIZABLE);
    if (!window_) return false;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // Without usable acceleration the window still opens, drawn in software.
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return false;
    device_ = std::make_unique<SdlRenderDevice>(renderer_);
    audio_ = std::make_unique<SdlAudio>();
    // Taken last so that the first frame's delta leaves out the setup time.
    last_ = SDL_GetPerformanceCounter();
    return true;
  }
  ~WindowBackend() override {
    // The device's textures belong to the renderer and the audio needs SDL running, so both go
    // before the renderer, the window and SDL_Quit().
    device_.reset();
    audio_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }
  int64_t frameDeltaNs() override {
    Uint64 now = SDL_GetPerformanceCounter();
    // Ticks become nanoseconds in floating point: 160,000 ticks at 10 MHz give 16,000,000 ns.
    auto d = static_cast<double>(now - last_) * 1e9 / static_cast<double>(SDL_GetPerformanceFrequency());
    last_ = now;
    return static_cast<int64_t>(d);
  }
  void pollEvents(Input& input) override {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    // Mouse events come in window units while drawing uses pixels: a 1280-wide window with 2560
    // output pixels gives a scale of 2. A zero width falls back to 1.
    float scale = ww > 0 ? static_cast<float>(screenWidth()) / static_cast<float>(ww) : 1;
    SDL_Event e;
    while (SDL_PollEvent(&e)) events_.translate(e, input, screenWidth(), screenHeight(), scale);
  }
  int screenWidth() const override {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return w;
  }
  int screenHeight() const override {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return h;
  }
  RenderDevice* beginDraw(bool) override { return device_.get(); }
  bool endDraw(const std::string& pngPath) override {
    bool ok = pngPath.empty() || savePng(renderer_, screenWidth(), screenHeight(), pngPath);
    SDL_RenderPresent(renderer_);
    device_->endFrame();
    return ok;
  }
  // Callers get a usable device even when sound failed to open.
  AudioDevice& audio() override {
    if (audio_ && audio_->ok()) return *audio_;
    return silent_;
  }
  void setTextInput(bool on) override { on ? SDL_StartTextInput() : SDL_StopTextInput(); }

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<SdlRenderDevice> device_;
  std::unique_ptr<SdlAudio> audio_;
  NullBackend::SilentAudio silent_;
  SdlEventTranslator events_;
  Uint64 last_ = 0;
};

// Runs on a fixed frame step with no window or input. The renderer is built on the first captured
// frame and then kept.
class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(const BackendOptions& o) : w_(o.width), h_(o.height), frameNs_(o.headlessFrameNs) {}
  ~HeadlessBackend() override {
    // The renderer draws into surface_, so the surface is freed last.
    device_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
  }
  int64_t frameDeltaNs() override { return frameNs_; }
  void pollEvents(Input&) override {}
  int screenWidth() const override { return w_; }
  int screenHeight() const override { return h_; }
  RenderDevice* beginDraw(bool captureRequested) override {
    if (!captureRequested) return nullptr;  // nobody sees headless frames unless they are captured
    if (!renderer_) {
      surface_ = SDL_CreateRGBSurfaceWithFormat(0, w_, h_, 32, SDL_PIXELFORMAT_ARGB8888);
      if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
      if (!renderer_) return nullptr;
      device_ = std::make_unique<SdlRenderDevice>(renderer_);
    }
    return device_.get();
  }
  bool endDraw(const std::string& pngPath) override {
    // Before the first capture there is no renderer, which counts as success unless a picture was
    // asked for.
    if (!renderer_) {
      if (!pngPath.empty()) std::fprintf(stderr, "screenshot: no offscreen renderer (%s)\n", SDL_GetError());
      return pngPath.empty();
    }
    // The renderer queues its drawing; flushing puts it into surface_ before the save.
    SDL_RenderFlush(renderer_);
    device_->endFrame();
    if (pngPath.empty()) return true;
    bool ok = IMG_SavePNG(surface_, pngPath.c_str()) == 0;
    if (!ok) std::fprintf(stderr, "screenshot: cannot write %s (%s)\n", pngPath.c_str(), SDL_GetError());
    return ok;
  }
  AudioDevice& audio() override { return silent_; }

 private:
  int w_, h_;
  int64_t frameNs_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<SdlRenderDevice> device_;
  NullBackend::SilentAudio silent_;
};

}  // namespace

bool displayAvailable() {
  // An empty variable counts as unset. Only the environment is read, so makeBackend() still has to
  // handle open() failing.
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wl && *wl);
}

std::unique_ptr<Backend> makeBackend(const BackendOptions& options, std::string* note) {
  if (!options.headless) {
    if (displayAvailable()) {
      auto w = std::make_unique<WindowBackend>();
      if (w->open(options)) return w;
      // The error is read while w is alive, since its destructor calls SDL_Quit() and could
      // replace the message.
      if (note) *note = std::string("cannot open a window (") + SDL_GetError() + "); running headless";
    } else if (note) {
      *note = "no display found; running headless";
    }
  }
  return std::make_unique<HeadlessBackend>(options);
}

}  // namespace rl::engine
