// Our billiards engine against Bullet on the same table: a full-power break to rest, a typical
// single shot to rest, and fixed ticks per second in the thick of the break. Prints the ratios
// and the published event-based figure to beat (7.9 ms for a 15-ball break on one fast core).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BulletTable.h"
#include "platform/physics/Table.h"
#include "platform/physics/World.h"

namespace rl::physics::bench {
namespace {

constexpr double kTick = 1.0 / 320.0;
constexpr double kMaxGameSeconds = 30.0;
constexpr int kMidBreakTicks = 160;  // half a second from the cue ball's first contact with the rack

const TableGeometry kTable{};

struct Shot {
  std::vector<Vec3> balls;  // index 0 the cue ball
  Vec3 impulse, offset;
};

Shot breakShot() {
  Shot s;
  s.balls.push_back(kTable.headSpot);
  for (const Vec3& p : standardRack(kTable)) s.balls.push_back(p);
  s.impulse = (kTable.footSpot - kTable.headSpot).normalized() * kTable.maxCueImpulse;
  return s;
}

// A spread mid-frame layout and a medium shot (half a pull of the power bar: 12 steps, 6.2
// units/s) with a little top spin.
Shot typicalShot() {
  Shot s;
  const double z = kTable.ballZ;
  s.balls = {{-2.9, -0.69, z}, {0.5, -0.3, z},  {2.2, 1.1, z},   {-1.4, 1.3, z}, {3.8, -2.4, z}, {-3.6, -2.5, z},
             {1.2, -1.9, z},   {4.4, 0.9, z},   {-0.6, -1.6, z}, {2.9, -0.8, z}, {-4.6, 0.8, z}, {0.1, 1.5, z},
             {3.5, -1.6, z},   {-2.2, -2.9, z}, {1.8, 0.2, z},   {-0.9, 0.4, z}};
  s.impulse = (s.balls[1] - s.balls[0]).normalized() * (12 * 0.031);
  s.offset = {0, 0, -0.05};
  return s;
}

struct Ours {
  World world;
  std::vector<BodyId> balls;
  explicit Ours(const Shot& s) : world(WorldSettings{}) {
    world.setTick(kTick);
    buildStandardTable(world, kTable);
    for (std::size_t i = 0; i < s.balls.size(); ++i) {
      balls.push_back(addTableBall(world, kTable, i == 0 ? "WhiteBall" : "Ball" + std::to_string(i), s.balls[i]));
    }
    world.applyImpulseAtPoint(balls[0], s.impulse, world.position(balls[0]) + s.offset);
  }
  void step() {
    world.step();
    for (const Contact& c : world.notifications()) {
      if (c.kind == EventKind::TriggerEnter) world.setEnabled(c.b.id.index, false);
    }
  }
  bool atRest() const {
    for (BodyId id : balls) {
      if (world.enabled(id) && (!(world.velocity(id) == Vec3{}) || !(world.angularVelocity(id) == Vec3{}))) {
        return false;
      }
    }
    return true;
  }
};

struct Theirs {
  BulletTable table;
  explicit Theirs(const Shot& s) : table(kTable, s.balls, kTick) { table.strike(s.impulse, s.offset); }
  void step() { table.step(); }
  bool atRest() const { return table.atRest(); }
};

template <class Engine>
void toRest(benchmark::State& state, const Shot& shot) {
  double gameSeconds = 0, ticks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Engine e(shot);
    state.ResumeTiming();
    int n = 0;
    do {
      e.step();
      ++n;
    } while (!e.atRest() && n * kTick < kMaxGameSeconds);
    ticks += n;
    gameSeconds += n * kTick;
  }
  state.counters["game_s"] = gameSeconds / static_cast<double>(state.iterations());
  state.counters["ticks"] = ticks / static_cast<double>(state.iterations());
}

// Ticks from the strike to the cue ball's first contact with the rack (both engines are
// started there, so they measure the same stretch of the break).
int ticksToRack() {
  static const int ticks = [] {
    Ours e(breakShot());
    int n = 0;
    auto packStill = [&] {
      for (std::size_t i = 1; i < e.balls.size(); ++i)
        if (!(e.world.velocity(e.balls[i]) == Vec3{})) return false;
      return true;
    };
    while (packStill() && n < 3200) {
      e.step();
      ++n;
    }
    return n;
  }();
  return ticks;
}

template <class Engine>
void midBreak(benchmark::State& state) {
  Shot shot = breakShot();
  const int toRack = ticksToRack();
  for (auto _ : state) {
    state.PauseTiming();
    Engine e(shot);
    for (int i = 0; i < toRack; ++i) e.step();
    state.ResumeTiming();
    for (int i = 0; i < kMidBreakTicks; ++i) e.step();
  }
  state.SetItemsProcessed(state.iterations() * kMidBreakTicks);
}

void BM_BreakToRest_Ours(benchmark::State& s) { toRest<Ours>(s, breakShot()); }
void BM_BreakToRest_Bullet(benchmark::State& s) { toRest<Theirs>(s, breakShot()); }
void BM_TypicalShot_Ours(benchmark::State& s) { toRest<Ours>(s, typicalShot()); }
void BM_TypicalShot_Bullet(benchmark::State& s) { toRest<Theirs>(s, typicalShot()); }
void BM_MidBreakTicks_Ours(benchmark::State& s) { midBreak<Ours>(s); }
void BM_MidBreakTicks_Bullet(benchmark::State& s) { midBreak<Theirs>(s); }

BENCHMARK(BM_BreakToRest_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BreakToRest_Bullet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypicalShot_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypicalShot_Bullet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MidBreakTicks_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MidBreakTicks_Bullet)->Unit(benchmark::kMicrosecond);

// Console output plus the ratios, read from the runs as they are reported.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      std::string name = r.benchmark_name();
      seconds_[name] = r.real_accumulated_time / static_cast<double>(r.iterations);
      auto it = r.counters.find("game_s");
      if (it != r.counters.end()) game_[name] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nOurs against Bullet (same table, tick 1/320 s):\n");
    for (const char* what : {"BreakToRest", "TypicalShot", "MidBreakTicks"}) {
      std::string o = std::string("BM_") + what + "_Ours", b = std::string("BM_") + what + "_Bullet";
      if (!seconds_.count(o) || !seconds_.count(b)) continue;
      double so = seconds_[o], sb = seconds_[b];
      if (std::string(what) == "MidBreakTicks") {
        std::printf("  %-14s ours %9.0f ticks/s   Bullet %9.0f ticks/s   ours/Bullet %.1fx\n", what,
                    kMidBreakTicks / so, kMidBreakTicks / sb, sb / so);
      } else {
        std::printf("  %-14s ours %8.3f ms (%.2f s game)   Bullet %8.3f ms (%.2f s game)   Bullet/ours %.1fx\n", what,
                    so * 1e3, game_[o], sb * 1e3, game_[b], sb / so);
      }
    }
    if (seconds_.count("BM_BreakToRest_Ours")) {
      std::printf("  break to rest: ours %.3f ms against the published event-based 7.9 ms (%.1fx)\n",
                  seconds_["BM_BreakToRest_Ours"] * 1e3, 7.9e-3 / seconds_["BM_BreakToRest_Ours"]);
    }
  }

 private:
  std::map<std::string, double> seconds_, game_;
};

}  // namespace
}  // namespace rl::physics::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  rl::physics::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
