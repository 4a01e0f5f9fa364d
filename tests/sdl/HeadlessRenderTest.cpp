// Headless frames drawn offscreen: what is drawn where lands there in the PNG, textures follow
// their changes, and clipping holds.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/sdl/BackendFactory.h"
#include "platform/engine/ui/Image.h"

namespace rl::engine {
namespace {

uint32_t pixelAt(SDL_Surface* s, int x, int y) {
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  uint32_t p = static_cast<uint32_t*>(argb->pixels)[y * (argb->pitch / 4) + x];
  SDL_FreeSurface(argb);
  return p & 0xFFFFFF;
}

std::vector<Vertex> quad(float x0, float y0, float x1, float y1, Color c) {
  return {{{x0, y0}, c, {0, 0}}, {{x1, y0}, c, {1, 0}}, {{x1, y1}, c, {1, 1}}, {{x0, y1}, c, {0, 1}}};
}

TEST(HeadlessRender, QuadsTexturesAndClipsLandWhereDrawn) {
  BackendOptions o;
  o.headless = true;
  o.width = 64;
  o.height = 32;
  auto backend = makeBackend(o);
  auto path = std::filesystem::temp_directory_path() / ("rackline-render-" + std::to_string(::getpid()) + ".png");
  const std::vector<int> idx{0, 1, 2, 0, 2, 3};

  EXPECT_EQ(backend->beginDraw(false), nullptr) << "headless frames are drawn only when captured";
  RenderDevice* dev = backend->beginDraw(true);
  ASSERT_NE(dev, nullptr);
  dev->clear(Color::black());
  dev->drawTriangles(nullptr, quad(0, 0, 32, 16, {1, 0, 0, 1}), idx);  // top left, red
  auto tex = std::make_shared<Texture>(2, 2);
  tex->fill({0, 0, 1, 1});
  tex->linearFilter = false;
  dev->drawTriangles(tex.get(), quad(32, 16, 64, 32, Color::white()), idx);  // bottom right, blue
  ClipRect clip{0, 16, 8, 16};
  dev->setClip(&clip);
  dev->drawTriangles(nullptr, quad(0, 16, 32, 32, {0, 1, 0, 1}), idx);  // green, clipped to 8 px
  dev->setClip(nullptr);
  ASSERT_TRUE(backend->endDraw(path.string()));

  SDL_Surface* s = IMG_Load(path.string().c_str());
  ASSERT_NE(s, nullptr) << IMG_GetError();
  EXPECT_EQ(s->w, 64);
  EXPECT_EQ(pixelAt(s, 4, 4), 0xFF0000u);
  EXPECT_EQ(pixelAt(s, 48, 24), 0x0000FFu);
  EXPECT_EQ(pixelAt(s, 4, 24), 0x00FF00u);
  EXPECT_EQ(pixelAt(s, 20, 24), 0x000000u);  // outside the clip
  EXPECT_EQ(pixelAt(s, 48, 4), 0x000000u);
  SDL_FreeSurface(s);

  // A texture changed after its first upload is drawn as it is now.
  tex->fill({1, 1, 0, 1});
  tex->touch();
  dev = backend->beginDraw(true);
  dev->clear(Color::black());
  dev->drawTriangles(tex.get(), quad(0, 0, 64, 32, Color::white()), idx);
  ASSERT_TRUE(backend->endDraw(path.string()));
  s = IMG_Load(path.string().c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(pixelAt(s, 10, 10), 0xFFFF00u);
  SDL_FreeSurface(s);
  std::filesystem::remove(path);
}

// A textured radial fill (the clock rings) is drawn at every fill amount, both ways round: its
// rim vertices land on the texture's edge, where rounding must not lose the whole draw.
TEST(HeadlessRender, RadialFillsAreDrawnAtEveryAmount) {
  BackendOptions o;
  o.headless = true;
  o.width = o.height = 100;
  auto backend = makeBackend(o);
  Engine engine(*backend);
  auto* cam = engine.createObject("cam")->addComponent<Camera>();
  cam->gameObject().localPosition = {0, 0, -10};
  cam->orthographicSize = 1;  // 50 px per unit
  auto* ring = engine.createObject("ring")->addComponent<Image>();
  ring->size = {1.8f, 1.8f};
  auto tex = std::make_shared<Texture>(16, 16);
  tex->fill(Color::white());
  ring->texture = tex;
  ring->color = {0, 1, 0, 1};
  ring->fillMethod = Image::FillMethod::Radial360;
  auto path = std::filesystem::temp_directory_path() / ("rackline-radial-" + std::to_string(::getpid()) + ".png");
  const double square = 90.0 * 90.0;
  // Whole octants of a square sweep equal areas, so these amounts give exact areas.
  for (bool clockwise : {true, false})
    for (float fill : {1.0f, 0.9995f, 0.99f, 0.875f, 0.75f, 0.625f, 0.5f, 0.375f, 0.25f, 0.125f}) {
      SCOPED_TRACE(::testing::Message() << "fill " << fill << (clockwise ? " clockwise" : " anticlockwise"));
      ring->fillClockwise = clockwise;
      ring->fillAmount = fill;
      engine.captureScreenshot(path.string());
      engine.frame();
      ASSERT_TRUE(engine.lastCaptureOk());
      SDL_Surface* loaded = IMG_Load(path.string().c_str());
      ASSERT_NE(loaded, nullptr) << IMG_GetError();
      SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
      int green = 0;
      for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
          if (((static_cast<uint32_t*>(s->pixels)[y * (s->pitch / 4) + x] >> 8) & 0xFF) > 128) ++green;
      SDL_FreeSurface(s);
      SDL_FreeSurface(loaded);
      EXPECT_NEAR(green, square * fill, square * 0.02);
    }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace rl::engine
