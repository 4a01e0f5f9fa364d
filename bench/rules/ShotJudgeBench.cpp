// The shot judge's cost: shots judged per second on one core, for a break and for a typical
// shot, and the judge against the bare physics of the very same shot (its own recording played
// again: the same world, the same drops and placements before the same ticks, no rules, no
// guard, no notifications handled). Each case cycles over 16 seeded racks, so no single lucky
// layout sets the figure.
#include <benchmark/benchmark.h>

#include <chrono>
#include <limits>
#include <random>
#include <vector>

#include "platform/physics/Replay.h"
#include "rules/RackLayout.h"
#include "rules/ShotJudge.h"

namespace {

using namespace rl;
using rules::judgeShot;
using rules::StrikeInput;
using rules::TableState;

struct Case {
  TableState table;
  StrikeInput strike;
};

// The table's strike: along the aim, from the cue ball's centre, steps x 0.031 off the default cue.
StrikeInput struck(const TableState& t, Vector3 aim, int steps, float strength = 1) {
  return {(aim - t.positions[0]).normalized() * (static_cast<float>(steps) * 0.031f * strength), t.positions[0]};
}

// A break from each rack, as the table strikes it at full draw.
std::vector<Case> breaks() {
  const physics::TableGeometry g = rules::tableGeometry();
  std::vector<Case> out;
  for (unsigned seed = 1; seed <= 16; ++seed) {
    std::mt19937 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi - 1)(rng); };
    const auto rack = rack::rackPositions(g.footSpot.toFloat(), rules::kBallRadius, uniform);
    Case c;
    c.table.positions[0] = rack::breakSpot(g.headSpot.toFloat(), 1);
    for (size_t n = 1; n < rules::kBallCount; ++n) c.table.positions[n] = rack[n - 1];
    c.strike = struck(c.table, rack::breakAim(g.footSpot.toFloat(), 1), 50, rack::kBreakStrength);
    out.push_back(c);
  }
  return out;
}

// The shot after each break: at half draw, straight at the nearest ball in play.
std::vector<Case> typicals() {
  std::vector<Case> out;
  for (const Case& b : breaks()) {
    const rules::Judgement j = judgeShot(b.table, b.strike);
    Case c;
    c.table.positions = j.positions;
    c.table.potted = j.potted;
    c.table.breakShot = false;
    c.table.groupsAssigned = j.groupsAssigned;
    c.table.shooterOwnsSolids = j.shooterOwnsSolids;
    size_t nearest = 0;
    float best = std::numeric_limits<float>::max();
    for (size_t n = 1; n < rules::kBallCount; ++n) {
      const float d = Vector3::distance(j.positions[n], j.positions[0]);
      if (!j.potted[n] && d < best) best = d, nearest = n;
    }
    c.strike = struck(c.table, j.positions[nearest], 28);
    out.push_back(c);
  }
  return out;
}

void report(benchmark::State& state, double seconds, double ticks) {
  const double shots = static_cast<double>(state.iterations());
  state.counters["shots_per_s"] = shots / seconds;
  state.counters["ticks"] = ticks / shots;
}

void judge(benchmark::State& state, const std::vector<Case>& cases) {
  size_t i = 0;
  double ticks = 0, seconds = 0;
  for (auto _ : state) {
    const Case& c = cases[i++ % cases.size()];
    const auto t0 = std::chrono::steady_clock::now();
    const rules::Judgement j = judgeShot(c.table, c.strike);
    const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
    benchmark::DoNotOptimize(j.positions);
    seconds += dt.count();
    ticks += static_cast<double>(j.ticks);
    state.SetIterationTime(dt.count());
  }
  report(state, seconds, ticks);
}

// The judge and the bare playback of its recording, shot by shot, side by side.
void ratio(benchmark::State& state, const std::vector<Case>& cases) {
  std::vector<std::shared_ptr<const physics::Recording>> recordings;
  for (const Case& c : cases) {
    physics::Recorder r;
    rules::JudgeOptions o;
    o.record = &r;
    judgeShot(c.table, c.strike, o);
    recordings.push_back(r.last());
  }
  size_t i = 0;
  double judged = 0, bare = 0;
  for (auto _ : state) {
    const size_t k = i++ % cases.size();
    const auto t0 = std::chrono::steady_clock::now();
    const rules::Judgement j = judgeShot(cases[k].table, cases[k].strike);
    const auto t1 = std::chrono::steady_clock::now();
    physics::Playback p(recordings[k]);
    p.runToEnd();
    const auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(j.positions);
    benchmark::DoNotOptimize(p.world().position(0));
    judged += std::chrono::duration<double>(t1 - t0).count();
    bare += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
  }
  const double shots = static_cast<double>(state.iterations());
  state.counters["judge_ms"] = 1e3 * judged / shots;
  state.counters["bare_ms"] = 1e3 * bare / shots;
  state.counters["ratio"] = judged / bare;
}

void BM_Judge(benchmark::State& state, bool isBreak) { judge(state, isBreak ? breaks() : typicals()); }
void BM_JudgeOverBare(benchmark::State& state, bool isBreak) { ratio(state, isBreak ? breaks() : typicals()); }

}  // namespace

BENCHMARK_CAPTURE(BM_Judge, break, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Judge, typical, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JudgeOverBare, break, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JudgeOverBare, typical, false)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
