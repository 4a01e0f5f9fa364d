// What sharing through PostgreSQL costs the daemon, beside the in-process forms: a room's lobby
// life (listed, claimed, left, removed), a wrong password counted and checked, and a status from
// one daemon's presence to another's. Needs RACKLINE_TEST_PG_URL (scripts/with-postgres.sh).
#include <benchmark/benchmark.h>
#include <pqxx/pqxx>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

#include "server/accounts/LoginThrottle.h"
#include "server/chat/Presence.h"
#include "server/common/Crypto.h"
#include "server/room/LobbyDirectory.h"

namespace {

using namespace rl::server;

// A store URL on a fresh schema; empty without the test PostgreSQL.
std::string freshSchema() {
  const char* base = std::getenv("RACKLINE_TEST_PG_URL");
  if (!base || !*base) return {};
  std::string schema = "b" + std::to_string(std::random_device{}());
  pqxx::connection c(base);
  pqxx::work w(c);
  w.exec("CREATE SCHEMA " + w.quote_name(schema));
  w.commit();
  std::string url = base;
  return url + (url.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema;
}

void lobbyCycle(benchmark::State& state, LobbyDirectory& lobby) {
  rl::wire::Properties props{{"tbl", rl::wire::Value(std::int32_t(3))}, {"isAvailable", rl::wire::Value(true)}};
  std::int64_t n = 0;
  const std::string prefix = "t" + std::to_string(state.thread_index()) + "r";
  for (auto _ : state) {
    std::string room = prefix + std::to_string(n++);
    lobby.publish({room, "127.0.0.1:7351", true, props, 2, 0});
    lobby.joined(room);
    auto l = lobby.claimRandom(props, 0);
    benchmark::DoNotOptimize(l);
    lobby.left(room);
    lobby.remove(room);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LobbyCycle_InProcess(benchmark::State& state) {
  auto lobby = makeSharedInProcessLobby();
  lobbyCycle(state, *lobby);
}
BENCHMARK(BM_LobbyCycle_InProcess);

// Threads stand for the room hosts of one daemon, sharing its lobby.
void BM_LobbyCycle_Postgres(benchmark::State& state) {
  static std::unique_ptr<LobbyDirectory> lobby;
  static std::mutex made;
  {
    std::lock_guard g(made);
    if (state.thread_index() == 0 && !lobby) {
      auto url = freshSchema();
      if (!url.empty()) lobby = makePostgresLobby(url);
    }
  }
  while (state.thread_index() != 0 && !lobby && std::getenv("RACKLINE_TEST_PG_URL"))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!lobby) return state.SkipWithError("RACKLINE_TEST_PG_URL not set");
  lobbyCycle(state, *lobby);
}
BENCHMARK(BM_LobbyCycle_Postgres)->UseRealTime()->Threads(1)->Threads(4);

void throttleCycle(benchmark::State& state, LoginLimiter& t) {
  std::int64_t n = 0;
  for (auto _ : state) {
    std::string email = "u" + std::to_string(n++ % 1000) + "@b.co";
    benchmark::DoNotOptimize(t.allowed(email, "10.0.0.1"));
    t.failed(email, "10.0.0.1");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_WrongPassword_InProcess(benchmark::State& state) {
  LoginThrottle t({1000000, 1000000, 1000000});
  throttleCycle(state, t);
}
BENCHMARK(BM_WrongPassword_InProcess);

void BM_WrongPassword_Postgres(benchmark::State& state) {
  auto url = freshSchema();
  if (url.empty()) return state.SkipWithError("RACKLINE_TEST_PG_URL not set");
  auto t = makeSharedLoginThrottle(url, {1000000, 1000000, 1000000});
  throttleCycle(state, *t);
}
BENCHMARK(BM_WrongPassword_Postgres)->UseRealTime();

// A status set on one node until the other node's listener has it (both polled from here, as the
// chat threads would).
void BM_StatusAcrossDaemons_Postgres(benchmark::State& state) {
  auto url = freshSchema();
  if (url.empty()) return state.SkipWithError("RACKLINE_TEST_PG_URL not set");
  struct Seen final : Presence::Listener {
    std::atomic<int> last{-1};
    void statusChanged(const std::string&, int s) override { last = s; }
    void privateMessage(const std::string&, const std::string&, const std::string&) override {}
  } seen;
  auto a = makePostgresPresence(url, "127.0.0.1:1");
  auto b = makePostgresPresence(url, "127.0.0.1:2");
  b->setListener(&seen);
  const std::string user = "0123456789ABCDEF";
  int status = 10;
  for (auto _ : state) {
    ++status;
    a->announce(user, status);
    while (seen.last != status) {
      a->poll();
      b->poll();
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
}
BENCHMARK(BM_StatusAcrossDaemons_Postgres)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
