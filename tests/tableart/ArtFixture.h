#pragma once
// An engine whose device records what it is asked to draw, with a camera at 100 pixels per
// unit, and a stand-in glyph for numbers: an "L" (a bar down the left, a foot along the
// bottom), so a mirrored or turned number shows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"

namespace rl::art::testing {

struct RecordingDevice : engine::RenderDevice {
  struct Draw {
    const engine::Texture* texture;
    std::vector<engine::Vertex> vertices;
  };
  std::vector<Draw> draws;
  std::vector<std::string> texts;

  void clear(Color) override {}
  void drawTriangles(const engine::Texture* t, const std::vector<engine::Vertex>& v, const std::vector<int>&) override {
    draws.push_back({t, v});
  }
  engine::TexturePtr textTexture(const std::string& text, int, bool) override {
    texts.push_back(text);
    auto t = std::make_shared<engine::Texture>(40, 60);
    for (int y = 6; y < 54; ++y)
      for (int x = 5; x < 35; ++x)
        if (x < 15 || y >= 44) t->set(x, y, Color::white());
    return t;
  }
  void setClip(const engine::ClipRect*) override {}
};

struct RecordingBackend : engine::NullBackend {
  RecordingDevice device;
  engine::RenderDevice* beginDraw(bool) override {
    device.draws.clear();
    return &device;
  }
  bool endDraw(const std::string&) override { return true; }
};

class ArtTest : public ::testing::Test {
 protected:
  RecordingBackend backend;
  engine::Engine engine{backend};
  void SetUp() override { engine.createObject("cam")->addComponent<engine::Camera>()->orthographicSize = 3.6f; }
};

inline Color pixel(const engine::Texture& t, int x, int y) { return engine::Texture::unpack(t.at(x, y)); }
inline float luma(Color c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }
// Colour with its brightness taken out, to compare hues under any shading.
inline Color hue(Color c) {
  float m = std::max({c.r, c.g, c.b, 1e-6f});
  return {c.r / m, c.g / m, c.b / m, 1};
}
inline bool sameHue(Color a, Color b, float tolerance = 0.2f) {
  Color p = hue(a), q = hue(b);
  return std::abs(p.r - q.r) < tolerance && std::abs(p.g - q.g) < tolerance && std::abs(p.b - q.b) < tolerance;
}

}  // namespace rl::art::testing
