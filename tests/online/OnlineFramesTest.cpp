// Two real `rackline` processes meet through the real daemon on loopback and play whole frames
// with the table bot: they agree on the winner, the coins move by exactly the stake and the
// prize, a rematch follows, and a player killed mid-frame leaves the other the paid winner.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "BotProcess.h"
#include "TestDaemon.h"
#include "support/TempFolder.h"

namespace rl::testing {
namespace {

using namespace std::chrono_literals;

struct Result {
  bool won = false;
  long before = 0, after = 0, stake = 0;
};

std::vector<Result> results(const BotProcess& p) {
  static const std::regex re(R"(^result (won|lost) coins (-?\d+) -> (-?\d+) stake (\d+))");
  std::vector<Result> out;
  for (const auto& l : p.lines()) {
    std::smatch m;
    if (std::regex_search(l, m, re)) out.push_back({m[1] == "won", std::stol(m[2]), std::stol(m[3]), std::stol(m[4])});
  }
  return out;
}

class OnlineFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    daemon = std::make_unique<test::TestDaemon>("sqlite:" + (tmp.path() / "store.db").string());
    deployment = tmp.path() / "deployment.json";
    std::ofstream(deployment) << "{\"ServiceHost\": \"127.0.0.1\", \"HttpPort\": " << daemon->daemon().httpPort()
                              << ", \"RoomPort\": " << daemon->daemon().roomPort()
                              << ", \"ChatPort\": " << daemon->daemon().chatPort() << "}";
  }
  std::unique_ptr<BotProcess> bot(const std::string& name, std::vector<std::string> args) {
    auto p = std::make_unique<BotProcess>(tmp.path() / name, deployment, std::move(args));
    EXPECT_TRUE(p->started());
    return p;
  }

  TempFolder tmp;
  std::unique_ptr<test::TestDaemon> daemon;
  std::filesystem::path deployment;
};

TEST_F(OnlineFramesTest, TwoProcessesPlayAFrameAndARematchAndAgreeOnTheCoins) {
  auto a = bot("a", {"--table", "1", "--rematches", "1"});
  // Two random joins at the same instant would both create a room; the second comes once the first waits.
  ASSERT_TRUE(a->waitForLine("OnCreatedRoom", 60s)) << a->text();
  auto b = bot("b", {"--table", "1", "--rematches", "1"});
  // Bounded so that a broken match fails instead of hanging the run.
  ASSERT_EQ(a->wait(180s), std::optional<int>(0)) << a->text();
  ASSERT_EQ(b->wait(60s), std::optional<int>(0)) << b->text();
  const auto ra = results(*a), rb = results(*b);
  ASSERT_EQ(ra.size(), 2u) << a->text();
  ASSERT_EQ(rb.size(), 2u) << b->text();
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k + 1));
    EXPECT_NE(ra[k].won, rb[k].won) << "exactly one winner";
    for (const Result& r : {ra[k], rb[k]}) {
      EXPECT_EQ(r.stake, 50);
      EXPECT_EQ(r.after - r.before, -r.stake + (r.won ? 2 * r.stake : 0));
    }
  }
  // A new guest starts with 100 coins; the second frame starts from the first's balance.
  EXPECT_EQ(ra[0].before, 100);
  EXPECT_EQ(ra[1].before, ra[0].after);
  EXPECT_EQ(rb[1].before, rb[0].after);
  EXPECT_TRUE(a->waitForLine("^table 1 against .* as (owner|joiner)$", 1s));
  const bool aOwns = a->waitForLine("as owner$", 1s), bOwns = b->waitForLine("as owner$", 1s);
  EXPECT_NE(aOwns, bOwns) << "one room owner";
}

TEST_F(OnlineFramesTest, APlayerKilledMidFrameLeavesTheOtherThePaidWinner) {
  auto a = bot("a", {"--table", "2"});
  ASSERT_TRUE(a->waitForLine("OnCreatedRoom", 60s)) << a->text();
  auto b = bot("b", {"--table", "2"});
  ASSERT_TRUE(b->waitForLine("^table 2 against", 60s)) << b->text();
  b->signal(SIGKILL);
  ASSERT_EQ(a->wait(120s), std::optional<int>(0)) << a->text();
  const auto ra = results(*a);
  ASSERT_EQ(ra.size(), 1u) << a->text();
  // Without the other's rest reports no shot is judged, so only the departure can decide.
  EXPECT_TRUE(a->waitForLine("Player disconnected. You won", 0s)) << a->text();
  EXPECT_TRUE(ra[0].won);
  EXPECT_EQ(ra[0].stake, 100);
  EXPECT_EQ(ra[0].after, ra[0].before + ra[0].stake);
}

// Two daemons on one PostgreSQL: each process signs in to a daemon of its own, and the second is
// sent to the first's room host to play.
TEST(OnlineFramesOnTwoDaemons, ProcessesOnDifferentDaemonsOfOneStorePlayAFrame) {
  TempFolder tmp;
  const std::string url = test::freshStoreUrl("postgresql", tmp.path());
  if (url.empty()) GTEST_SKIP() << "RACKLINE_TEST_PG_URL is not set; several daemons on one store not tested";
  // The first on an address of its own, so the second's player reaches it only by the address it
  // is sent; tokens of one are taken by the other.
  test::TestDaemon first(url, [&](server::Settings& s) {
    s.secretFile = tmp.path() / "secret.key";
    s.bindAddress = "127.0.0.2";
  });
  test::TestDaemon second(url, [&](server::Settings& s) { s.secretFile = tmp.path() / "secret.key"; });
  auto deploy = [&](const std::string& name, test::TestDaemon& d) {
    auto file = tmp.path() / (name + ".json");
    std::ofstream(file) << "{\"ServiceHost\": \"" << d.daemon().settings().bindAddress << "\", \"HttpPort\": " << d.daemon().httpPort()
                        << ", \"RoomPort\": " << d.daemon().roomPort() << ", \"ChatPort\": " << d.daemon().chatPort() << "}";
    return file;
  };
  BotProcess a(tmp.path() / "a", deploy("first", first), {"--table", "1"});
  ASSERT_TRUE(a.started());
  ASSERT_TRUE(a.waitForLine("OnCreatedRoom", 60s)) << a.text();
  BotProcess b(tmp.path() / "b", deploy("second", second), {"--table", "1"});
  ASSERT_TRUE(b.started());
  ASSERT_EQ(a.wait(180s), std::optional<int>(0)) << a.text();
  ASSERT_EQ(b.wait(60s), std::optional<int>(0)) << b.text();
  const auto ra = results(a), rb = results(b);
  ASSERT_EQ(ra.size(), 1u) << a.text();
  ASSERT_EQ(rb.size(), 1u) << b.text();
  EXPECT_NE(ra[0].won, rb[0].won) << "exactly one winner";
}

}  // namespace
}  // namespace rl::testing
