// A shot from strike to rest on the whole table (scene, rules, guide, streaming, drawing
// off) against the bare physics engine on the same shot from the same rack. The game's own
// work per tick should cost little beside the physics.
//
// BM_TickRatio puts both per tick side by side in one run: the table's frames from the strike
// to rest, then the physics alone replaying that very shot (the table's own recording of it:
// the same balls, the same outside changes before the same ticks, to the same end).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>

#include "platform/device/DataDir.h"
#include "platform/engine/Camera.h"
#include "platform/physics/Replay.h"
#include "platform/physics/Table.h"
#include "platform/physics/World.h"
#include "platform/rigidbody/PhysicsWorld.h"
#include "platform/rigidbody/Rigidbody.h"
#include "rules/RackLayout.h"
#include "scenes/Scenes.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"
#include "table/CueController.h"
#include "table/ShotReplay.h"

namespace {

using namespace rl;

struct Shot {
  const char* name;
  float aimDegrees;
  int steps;
};
// The break from the head spot into the apex, and a half-power shot along the table's side.
constexpr Shot kBreak{"break", 0, 50};
constexpr Shot kTypical{"typical", 25, 28};

rl::physics::Vec3 toPhys(Vector3 v) { return rl::physics::Vec3(v); }

// An offline frame on a rack of `seed`, settled, with the cue aimed and drawn for `shot`.
CueController& openTableAimed(engine::Engine& e, const Shot& shot, uint32_t seed) {
  auto& t = scenes::tableSettings();
  t = {};
  t.table.rackSeed = seed;
  scenes::defineScenes(e);
  scenes::startOfflineFrame(e);
  for (int i = 0; i < 30; ++i) e.frame();
  CueController& cc = *sceneRef<CueController>().get();
  cc.cue->setRotation(Quaternion::eulerZ(shot.aimDegrees));
  cc.steps = shot.steps;
  return cc;
}

// Game time from the strike until every ball in play rests; the table runs 1/60 s frames.
double playOnTable(benchmark::State& state, const Shot& shot, uint32_t seed, int& ticks) {
  state.PauseTiming();
  engine::NullBackend backend(1280, 720, 16'666'667);
  engine::Engine e(backend);
  CueController& cc = openTableAimed(e, shot, seed);
  cc.shouldShot = true;
  int64_t startTicks = e.fixedTicks();
  double start = e.time();
  state.ResumeTiming();
  e.frame();
  auto atRest = [&] {
    for (auto& b : sceneObjects().balls) {
      auto* rb = b ? b->getComponent<rigidbody::Rigidbody>() : nullptr;
      if (rb && b->activeInHierarchy() && rb->getConstraints() != 0 &&
          (rb->velocity() != Vector3{} || rb->angularVelocity() != Vector3{}))
        return false;
    }
    return true;
  };
  while (!atRest() && e.time() - start < 60) e.frame();
  state.PauseTiming();
  ticks = static_cast<int>(e.fixedTicks() - startTicks);
  double seconds = e.time() - start;
  // The scene's teardown is not the shot's cost either.
  e.loadScene("Menu");
  e.frame();
  state.ResumeTiming();
  return seconds;
}

double playBare(const Shot& shot, uint32_t seed, int& ticks) {
  physics::World w;
  physics::TableGeometry geo;
  physics::buildStandardTable(w, geo);
  std::mt19937 rng(seed);
  auto rack = rack::rackPositions({2.7f, -0.69f, -0.24f}, 0.19f,
                                  [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi - 1)(rng); });
  std::array<physics::Vec3, 15> at{};
  for (size_t i = 0; i < 15; ++i) at[i] = toPhys(rack[i]);
  auto ids = physics::addBalls(w, geo, {-2.9, -0.69, -0.24}, at);
  float a = shot.aimDegrees * kDeg2Rad;
  double j = shot.steps * 0.031;
  w.applyImpulse(ids[0], {j * std::cos(a), j * std::sin(a), 0});
  ticks = 0;
  auto moving = [&] {
    for (auto id : ids)
      if (w.velocity(id) != physics::Vec3{} || w.angularVelocity(id) != physics::Vec3{}) return true;
    return false;
  };
  while (moving() && ticks < 320 * 60) {
    w.step();
    ++ticks;
  }
  return ticks / 320.0;
}

void BM_Table(benchmark::State& state, Shot shot) {
  auto dir = std::filesystem::temp_directory_path() / "rackline-bench";
  DataDir::setOverride(dir);
  int ticks = 0;
  double gameSeconds = 0;
  for (auto _ : state) gameSeconds = playOnTable(state, shot, 5, ticks);
  state.counters["game_s"] = gameSeconds;
  state.counters["ticks"] = ticks;
}

void BM_Bare(benchmark::State& state, Shot shot) {
  int ticks = 0;
  double gameSeconds = 0;
  for (auto _ : state) gameSeconds = playBare(shot, 5, ticks);
  state.counters["game_s"] = gameSeconds;
  state.counters["ticks"] = ticks;
}

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct TickCosts {
  double tableSeconds = 0, bareSeconds = 0;
  int64_t tableTicks = 0, bareTicks = 0;
};

// Frames from the strike to the end of the shot's recording (its own function, for profilers).
[[gnu::noinline]] void playToRecordedRest(engine::Engine& e, const ShotReplay& replay) {
  const double start = e.time();
  e.frame();  // the strike is this frame's first tick
  while (replay.recording() && e.time() - start < 60) e.frame();
}

// One shot on the table from the strike to the end of its recording, then the recording on the
// bare engine. The set-up, the copy of the world and the teardown are timed by neither.
void tableAgainstReplay(const Shot& shot, uint32_t seed, TickCosts& out) {
  engine::NullBackend backend(1280, 720, 16'666'667);
  engine::Engine e(backend);
  CueController& cc = openTableAimed(e, shot, seed);
  ShotReplay& replay = *e.find("ShotReplay")->getComponent<ShotReplay>();
  cc.shouldShot = true;
  const int64_t startTicks = e.fixedTicks();
  auto t0 = Clock::now();
  playToRecordedRest(e, replay);
  out.tableSeconds += secondsSince(t0);
  out.tableTicks += e.fixedTicks() - startTicks;
  auto shotRecord = replay.lastShot();
  if (!shotRecord || replay.recording()) return;
  physics::Playback bare(shotRecord);
  auto t1 = Clock::now();
  bare.runToEnd();
  out.bareSeconds += secondsSince(t1);
  out.bareTicks += static_cast<int64_t>(bare.stepsPlayed());
  e.loadScene("Menu");
  e.frame();
}

void BM_TickRatio(benchmark::State& state, Shot shot) {
  auto dir = std::filesystem::temp_directory_path() / "rackline-bench";
  DataDir::setOverride(dir);
  TickCosts c;
  for (auto _ : state) {
    TickCosts one;
    tableAgainstReplay(shot, 5, one);
    state.SetIterationTime(one.tableSeconds + one.bareSeconds);
    c.tableSeconds += one.tableSeconds;
    c.bareSeconds += one.bareSeconds;
    c.tableTicks += one.tableTicks;
    c.bareTicks += one.bareTicks;
  }
  if (c.tableTicks == 0 || c.bareTicks == 0) {
    state.SkipWithError("the shot did not come to rest");
    return;
  }
  const double table = c.tableSeconds / static_cast<double>(c.tableTicks) * 1e6;
  const double bare = c.bareSeconds / static_cast<double>(c.bareTicks) * 1e6;
  state.counters["table_us_tick"] = table;
  state.counters["bare_us_tick"] = bare;
  state.counters["game_us_tick"] = table - bare;
  state.counters["ratio"] = table / bare;
  state.counters["ticks"] = static_cast<double>(c.tableTicks) / static_cast<double>(state.iterations());
  state.counters["bare_ticks"] = static_cast<double>(c.bareTicks) / static_cast<double>(state.iterations());
}

// Frames of a turn being aimed: a finger drags around the resting cue ball, turning the cue and
// its guide, as a player does before the strike. The bare figure steps a copy of the same
// resting world as many ticks.
[[gnu::noinline]] void aimFor(engine::Engine& e, Vector2 at, int frames) {
  for (int i = 0; i < frames; ++i) {
    // Back and forth, so the cue keeps turning.
    const float dx = ((i / 20) % 2 == 0 ? 6.0f : -6.0f);
    at = at + Vector2{dx, 0};
    e.input().push(engine::InputEvent::move(7, at));
    e.frame();
  }
}

void BM_AimTurn(benchmark::State& state) {
  auto dir = std::filesystem::temp_directory_path() / "rackline-bench";
  DataDir::setOverride(dir);
  TickCosts c;
  for (auto _ : state) {
    engine::NullBackend backend(1280, 720, 16'666'667);
    engine::Engine e(backend);
    scenes::tableSettings() = {};
    scenes::tableSettings().table.rackSeed = 5;
    scenes::defineScenes(e);
    scenes::startOfflineFrame(e);
    for (int i = 0; i < 60; ++i) e.frame();
    engine::GameObject* white = sceneObjects().balls[0].get();
    engine::Camera* cam = e.cameraForLayer(white->layer);
    Vector3 s = cam->worldToScreenPoint(white->position() + Vector3{0, -1.5f, 0});
    Vector2 at{s.x, s.y};
    e.input().push(engine::InputEvent::down(7, at));
    e.frame();
    physics::World resting = rigidbody::PhysicsWorld::of(e)->world();
    const int64_t startTicks = e.fixedTicks();
    auto t0 = Clock::now();
    aimFor(e, at, 120);
    const double table = secondsSince(t0);
    const int64_t ticks = e.fixedTicks() - startTicks;
    auto t1 = Clock::now();
    for (int64_t i = 0; i < ticks; ++i) resting.step();
    const double bare = secondsSince(t1);
    state.SetIterationTime(table + bare);
    c.tableSeconds += table;
    c.bareSeconds += bare;
    c.tableTicks += ticks;
    c.bareTicks += ticks;
    e.loadScene("Menu");
    e.frame();
  }
  const double table = c.tableSeconds / static_cast<double>(c.tableTicks) * 1e6;
  const double bare = c.bareSeconds / static_cast<double>(c.bareTicks) * 1e6;
  state.counters["table_us_tick"] = table;
  state.counters["bare_us_tick"] = bare;
  state.counters["game_us_tick"] = table - bare;
  state.counters["ticks"] = static_cast<double>(c.tableTicks) / static_cast<double>(state.iterations());
}

BENCHMARK_CAPTURE(BM_TickRatio, break, kBreak)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TickRatio, typical, kTypical)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AimTurn)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Table, break, kBreak)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Bare, break, kBreak)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Table, typical, kTypical)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Bare, typical, kTypical)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // What the fixed step implies for the watcher: 20 snapshots of 16 ticks behind, and one
  // snapshot of 48 float 3-vectors (plus the event's code and kind bytes) every 16 ticks.
  const double tick = 1.0 / 320;
  const double lag = 20 * 16 * tick;
  const double bytesPerSnapshot = 48 * 12 + 2 + 4;
  std::printf("fixed step %.6f s; watcher replay lag %.3f s; snapshot %.0f bytes, %.0f bytes/s\n", tick, lag,
              bytesPerSnapshot, bytesPerSnapshot / (16 * tick));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
