#pragma once
// What the engine needs from a platform backend: a clock, events, a screen to draw on and a
// sound device. The windowed backend (SDL) and the headless one implement it; tests use the
// null backend. Game code never sees which one runs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Input.h"
#include "platform/engine/Texture.h"
#include "platform/math/Vector.h"

namespace rl::engine {

struct Vertex {
  Vector2 pos;  // screen pixels, origin top left (device space)
  Color color;
  Vector2 uv;
};

struct ClipRect {
  int x = 0, y = 0, w = 0, h = 0;  // device space
};

// Draws triangles and text in device space for one frame.
class RenderDevice {
 public:
  virtual ~RenderDevice() = default;
  virtual void clear(Color c) = 0;
  // Triangles; texture may be null for flat colour.
  virtual void drawTriangles(const Texture* texture, const std::vector<Vertex>& vertices,
                             const std::vector<int>& indices) = 0;
  // Text rendered to a texture of white glyphs on clear; the caller tints it.
  // pixelHeight is the font's size in device pixels.
  virtual TexturePtr textTexture(const std::string& text, int pixelHeight, bool bold) = 0;
  virtual void setClip(const ClipRect* clip) = 0;  // null: no clip
};

struct AudioClip {
  std::string name;
  int sampleRate = 44100;
  std::vector<int16_t> samples;  // mono
  double lengthSeconds() const { return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0; }
};
using AudioClipPtr = std::shared_ptr<const AudioClip>;

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // Starts a voice; returns its id (0 when nothing could play).
  virtual int play(const AudioClipPtr& clip, float volume, bool loop) = 0;
  virtual void stop(int voice) = 0;
  virtual void setVolume(int voice, float volume) = 0;
  virtual bool isPlaying(int voice) const = 0;
  // Called once a frame with the real time since start, so a silent device can tell when a
  // clip would have ended.
  virtual void tick(int64_t /*realNs*/) {}
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Real time elapsed since the previous call, in nanoseconds (fixed in headless runs).
  virtual int64_t frameDeltaNs() = 0;
  virtual void pollEvents(Input& input) = 0;
  virtual int screenWidth() const = 0;
  virtual int screenHeight() const = 0;
  // A device to draw this frame on, or null when nothing is drawn this frame.
  // captureRequested: the frame must be rendered even where frames are normally not drawn.
  virtual RenderDevice* beginDraw(bool captureRequested) = 0;
  // Shows the frame; writes it to pngPath as a PNG when not empty. Returns false when the
  // capture failed.
  virtual bool endDraw(const std::string& pngPath) = 0;
  virtual AudioDevice& audio() = 0;
  virtual void setTextInput(bool /*on*/) {}
  virtual void setQualityLevel(int /*level*/) {}
};

// No window, no sound, nothing drawn: the backend for unit tests of the engine and the game.
class NullBackend : public Backend {
 public:
  NullBackend(int width = 1280, int height = 720, int64_t frameNs = 16'666'667)
      : w_(width), h_(height), frameNs_(frameNs) {}
  int64_t frameDeltaNs() override { return frameNs_; }
  void setFrameDeltaNs(int64_t ns) { frameNs_ = ns; }
  void setScreenSize(int w, int h) {
    w_ = w;
    h_ = h;
  }
  void pollEvents(Input&) override {}
  int screenWidth() const override { return w_; }
  int screenHeight() const override { return h_; }
  RenderDevice* beginDraw(bool) override { return nullptr; }
  bool endDraw(const std::string& pngPath) override { return pngPath.empty(); }
  AudioDevice& audio() override { return audio_; }

  // Voices last as long as their clip would play.
  class SilentAudio : public AudioDevice {
   public:
    int play(const AudioClipPtr& clip, float, bool loop) override;
    void stop(int voice) override;
    void setVolume(int, float) override {}
    bool isPlaying(int voice) const override;
    void tick(int64_t realNs) override { now_ = realNs; }

   private:
    struct Voice {
      int id;
      int64_t endNs;
      bool loop;
    };
    std::vector<Voice> voices_;
    int next_ = 1;
    int64_t now_ = 0;
  };

 private:
  int w_, h_;
  int64_t frameNs_;
  SilentAudio audio_;
};

}  // namespace rl::engine
