// The frame loop's own cost: an empty scene, and scenes of objects with components that
// update, step, keep delayed calls and run routines, as the table and menus do.
#include <benchmark/benchmark.h>

#include "platform/engine/Engine.h"

namespace {

using namespace rl::engine;

struct Busy : Component {
  float acc = 0;
  void update() override { acc += static_cast<float>(engine().deltaTime()); }
  void fixedUpdate() override { gameObject().localPosition.x += 0.001f; }
};

Routine pulse(float& v) {
  for (;;) {
    co_await WaitForSeconds{0.05};
    v += 1;
  }
}

void BM_FrameEmptyScene(benchmark::State& state) {
  NullBackend backend;
  Engine engine(backend);
  for (auto _ : state) engine.frame();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameEmptyScene);

void BM_FrameBusyScene(benchmark::State& state) {
  NullBackend backend;
  Engine engine(backend);
  const int n = static_cast<int>(state.range(0));
  std::vector<float> values(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    GameObject* g = engine.createObject("obj" + std::to_string(i));
    g->tag = i % 16 == 0 ? "Ball" : "Untagged";
    g->hitArea = HitArea::circle(0.2f);
    auto* b = g->addComponent<Busy>();
    b->invokeRepeating("tick", 0.01 * (i % 10), 0.1, [b] { b->acc = 0; });
    b->startRoutine(pulse(values[static_cast<size_t>(i)]));
  }
  engine.frame();
  for (auto _ : state) engine.frame();
  state.SetItemsProcessed(state.iterations());
  state.counters["objects"] = n;
}
BENCHMARK(BM_FrameBusyScene)->Arg(100)->Arg(300)->Arg(1000);

// A frame that also finds objects by tag and name, as controllers do on start-up.
void BM_FindWithTag(benchmark::State& state) {
  NullBackend backend;
  Engine engine(backend);
  for (int i = 0; i < 300; ++i) engine.createObject("obj" + std::to_string(i))->tag = i % 16 == 0 ? "Ball" : "x";
  for (auto _ : state) benchmark::DoNotOptimize(engine.findAllWithTag("Ball").size());
}
BENCHMARK(BM_FindWithTag);

}  // namespace

BENCHMARK_MAIN();
