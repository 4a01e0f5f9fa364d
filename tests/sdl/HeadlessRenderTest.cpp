// Headless frames drawn offscreen: what is drawn where lands there in the PNG, textures follow
// their changes, and clipping holds.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/engine/sdl/BackendFactory.h"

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

}  // namespace
}  // namespace rl::engine
