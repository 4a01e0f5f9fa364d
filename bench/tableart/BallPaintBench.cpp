// Painting rolling balls: sixteen balls turning every frame, at the sizes a phone, a desktop
// and a large tablet show them.
#include <benchmark/benchmark.h>

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "table/art/BallRenderer.h"

namespace {

using namespace rl;
using namespace rl::engine;

// Draw calls land in empty bodies, so the benchmark times the work of preparing the balls'
// textures and triangles and no real device.
struct SinkDevice : RenderDevice {
  void clear(Color) override {}
  void drawTriangles(const Texture*, const std::vector<Vertex>&, const std::vector<int>&) override {}
  TexturePtr textTexture(const std::string&, int, bool) override {
    auto t = std::make_shared<Texture>(60, 96);
    // The ink is a column 12 pixels wide (x 8 to 19) joined to a bar 11 rows high (y 75 to 85).
    for (int y = 10; y < 86; ++y)
      for (int x = 8; x < 52; ++x)
        if (x < 20 || y > 74) t->set(x, y, Color::white());
    return t;
  }
  void setClip(const ClipRect*) override {}
};

struct SinkBackend : NullBackend {
  SinkDevice device;
  RenderDevice* beginDraw(bool) override { return &device; }
  bool endDraw(const std::string&) override { return true; }
};

void BM_RollingRack(benchmark::State& state) {
  SinkBackend backend;
  Engine engine(backend);
  engine.createObject("cam")->addComponent<Camera>()->orthographicSize = 3.6f;  // 100 px per unit
  const float diameterPx = static_cast<float>(state.range(0));
  std::vector<GameObject*> balls;
  for (int n = 0; n < 16; ++n) {
    GameObject* g = engine.createObject("ball");
    auto* b = g->addComponent<art::BallRenderer>();
    b->number = n;
    // At 100 px per unit, half of the diameter is diameterPx / 200: 68 px gives a radius of 0.34
    // units.
    b->radius = diameterPx / 200;
    balls.push_back(g);
  }
  float angle = 0;
  for (auto _ : state) {
    angle += 3;
    // Each ball turns about its own axis, from (1, 0, 0) for the first to (1, 1.5, 0) for the
    // last, and the angle grows every frame.
    for (size_t i = 0; i < balls.size(); ++i)
      balls[i]->localRotation = Quaternion::angleAxis(angle, {1, static_cast<float>(i) * 0.1f, 0});
    engine.frame();
  }
  // An item is one ball, so the reported rate is balls per second.
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_RollingRack)->Arg(34)->Arg(68)->Arg(136)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
