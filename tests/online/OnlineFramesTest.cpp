// Two real `rackline` processes meet through the real daemon on loopback and play whole frames
// with the table bot: they agree on the winner, the coins move by exactly the stake and the
// prize, a rematch follows, a player killed mid-frame leaves the other the paid winner, and so
// does one frozen past the room's time-out; a frame through a slow, lossy network still agrees.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "BotProcess.h"
#include "TestDaemon.h"
#include "state/StaticStrings.h"
#include "support/TempFolder.h"
#include "support/UdpRelay.h"

namespace rl::testing {
namespace {

using namespace std::chrono_literals;

using Result = BotResult;

class OnlineFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    daemon = std::make_unique<test::TestDaemon>("sqlite:" + (tmp.path() / "store.db").string());
    deployment = tmp.path() / "deployment.json";
    writeDeployment(daemon->daemon().roomPort());
  }
  // Where the game finds the services; the room traffic may go through a relay.
  void writeDeployment(std::uint16_t roomPort) {
    testing::writeDeployment(deployment, daemon->daemon().httpPort(), roomPort, daemon->daemon().chatPort());
  }
  // Two bots on one table, the second once the first waits in its room, each to its exit.
  std::pair<std::unique_ptr<BotProcess>, std::unique_ptr<BotProcess>> playFrame(const std::string& table,
                                                                                std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--table", table};
    args.insert(args.end(), more.begin(), more.end());
    auto a = bot("a", args);
    // Two random joins at the same instant would both create a room; the second comes once the first waits.
    EXPECT_TRUE(a->waitForLine("OnCreatedRoom", 60s)) << a->text();
    auto b = bot("b", args);
    return {std::move(a), std::move(b)};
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

// Every shot one side watched: once the shooter's final snapshot is on, its balls sit where the
// shooter's do and the same balls are out of play on both tables. A frame over on its first shot
// has no final snapshot to compare.
void expectInSync(const BotProcess& shooter, const BotProcess& watcher) {
  static const std::regex sentRe(R"(^sync sent (\d+) potted (\d+))"),
      appliedRe(R"(^sync applied (\d+) max-diff (\S+) potted (\d+))");
  std::map<int, std::string> sent;
  for (const auto& l : shooter.lines()) {
    std::smatch m;
    if (std::regex_search(l, m, sentRe)) sent[std::stoi(m[1])] = m[2];
  }
  std::set<int> watched;
  for (const auto& l : watcher.lines()) {
    std::smatch m;
    if (!std::regex_search(l, m, appliedRe)) continue;
    const int shot = std::stoi(m[1]);
    watched.insert(shot);
    ASSERT_TRUE(sent.count(shot)) << "shot " << shot << " was never sent";
    EXPECT_EQ(m[3], sent[shot]) << "potted sets of shot " << shot;
    EXPECT_EQ(std::stod(m[2]), 0.0) << "positions after shot " << shot;
  }
  for (const auto& [shot, potted] : sent) EXPECT_TRUE(watched.count(shot)) << "shot " << shot << " was never applied";
}

// Every shot each device played: the shot judge, given the table as it lay at the strike and the
// strike as the room carried it, leaves the balls where the final snapshot has them, bit for bit,
// and names the fault the table's rules named. A device shoots from what it applied of the other's
// snapshots, so this covers the table carried on from the watcher's side too.
void expectJudgedAlike(const BotProcess& p) {
  int judged = 0;
  for (const auto& l : p.lines()) {
    if (l.rfind("judge shot ", 0) != 0) continue;
    ++judged;
    EXPECT_NE(l.find(" agrees"), std::string::npos) << l;
  }
  EXPECT_GT(judged, 0) << p.text();
}

// The daemon holds the coins: what the two players hold and the escrow add up to the two new
// guests' starting coins, and each game's last balance is the daemon's.
void expectCoinsConserved(test::TestDaemon& d, const BotProcess& a, const BotProcess& b) {
  server::Store& store = d.daemon().store();
  const std::string ia = accountOf(a), ib = accountOf(b);
  ASSERT_FALSE(ia.empty()) << a.text();
  ASSERT_FALSE(ib.empty()) << b.text();
  EXPECT_EQ(store.coinsInEscrow(), 0) << "every frame settled";
  EXPECT_EQ(store.coinBalance(ia) + store.coinBalance(ib), 2 * StaticStrings::initCoinsCount);
  for (const auto* p : {&a, &b}) {
    const auto r = results(*p);
    if (!r.empty()) {
      EXPECT_EQ(r.back().after, store.coinBalance(p == &a ? ia : ib)) << p->text();
    }
  }
}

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
  expectInSync(*a, *b);
  expectInSync(*b, *a);
  expectJudgedAlike(*a);
  expectJudgedAlike(*b);
  expectCoinsConserved(*daemon, *a, *b);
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
  // The killed one's stake went to the winner: nothing made, nothing lost.
  expectCoinsConserved(*daemon, *a, *b);
}

void expectOneWinnerPaid(const BotProcess& a, const BotProcess& b) {
  const auto ra = results(a), rb = results(b);
  ASSERT_EQ(ra.size(), 1u) << a.text();
  ASSERT_EQ(rb.size(), 1u) << b.text();
  EXPECT_NE(ra[0].won, rb[0].won) << "exactly one winner";
  for (const Result& r : {ra[0], rb[0]}) EXPECT_EQ(r.after - r.before, -r.stake + (r.won ? 2 * r.stake : 0));
}

TEST_F(OnlineFramesTest, AFrameThroughASlowLossyNetworkStillCompletesAndAgrees) {
  // 150 ms round trip, 5% of the datagrams lost each way, for every room message of both players.
  UdpRelay relay(daemon->daemon().roomPort(), {75ms, 10ms, 0.05});
  writeDeployment(relay.port());
  // At three times a device's pace. ENet resends a lost packet later each time and holds what
  // comes after it; at eight times the stream held behind an unlucky packet outgrew what the
  // daemon holds for a connection, and the frame ended as a lost connection.
  auto [a, b] = playFrame("1", {"--pace", "3"});
  ASSERT_EQ(a->wait(300s), std::optional<int>(0)) << a->text() << "\n" << b->text();
  ASSERT_EQ(b->wait(60s), std::optional<int>(0)) << a->text() << "\n" << b->text();
  expectOneWinnerPaid(*a, *b);
  expectCoinsConserved(*daemon, *a, *b);
  expectInSync(*a, *b);
  expectInSync(*b, *a);
  if (HasFailure()) std::printf("--- a\n%s--- b\n%s", a->text().c_str(), b->text().c_str());
  EXPECT_GT(relay.dropped(), 0);
  EXPECT_GT(relay.forwarded(), 200);  // a frame may end on its break
  std::printf("relay: %lld datagrams forwarded, %lld dropped\n", static_cast<long long>(relay.forwarded()),
              static_cast<long long>(relay.dropped()));
}

TEST_F(OnlineFramesTest, APlayerFrozenPastTheRoomsTimeOutIsGone) {
  // Paced, so the stream waiting for the frozen player stays short of what the room holds for a
  // peer: only the time-out can end it.
  auto [a, b] = playFrame("2", {"--pace", "2"});
  ASSERT_TRUE(b->waitForLine("^table 2 against", 60s)) << b->text();
  const auto stopped = std::chrono::steady_clock::now();
  b->signal(SIGSTOP);
  ASSERT_EQ(a->wait(60s), std::optional<int>(0)) << a->text();
  const auto gone = std::chrono::steady_clock::now() - stopped;
  b->signal(SIGCONT);
  const auto ra = results(*a);
  ASSERT_EQ(ra.size(), 1u) << a->text();
  EXPECT_TRUE(a->waitForLine("Player disconnected. You won", 0s)) << a->text();
  EXPECT_TRUE(ra[0].won);
  EXPECT_EQ(ra[0].after, ra[0].before + ra[0].stake);
  std::printf("the frozen player was gone after %.1f s\n", std::chrono::duration<double>(gone).count());
  // Woken, the frozen one finds its connection gone mid-frame: its try to take the seat back is
  // refused (the daemon keeps no seats here), so it is back in the menu with no crash and no
  // claim on the frame. The daemon no longer answers it, so its link gives up within the link
  // silence of waking (at once when a packet was in flight as it froze).
  const auto woken = std::chrono::steady_clock::now();
  const auto code = b->wait(60s);
  ASSERT_TRUE(code.has_value()) << b->text();
  std::printf("woken, it left after %.1f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - woken).count());
  EXPECT_LT(*code, 128) << "ended by a signal\n" << b->text();
  EXPECT_TRUE(b->waitForLine("Disconnected from the room service", 0s)) << b->text();
  for (const Result& r : results(*b)) EXPECT_FALSE(r.won) << b->text();
  expectCoinsConserved(*daemon, *a, *b);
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
    std::ofstream(file) << "{\"ServiceHost\": \"" << d.daemon().settings().bindAddress
                        << "\", \"HttpPort\": " << d.daemon().httpPort() << ", \"RoomPort\": " << d.daemon().roomPort()
                        << ", \"ChatPort\": " << d.daemon().chatPort() << "}";
    return file;
  };
  BotProcess a(tmp.path() / "a", deploy("first", first), {"--table", "1"});
  ASSERT_TRUE(a.started());
  ASSERT_TRUE(a.waitForLine("OnCreatedRoom", 60s)) << a.text();
  BotProcess b(tmp.path() / "b", deploy("second", second), {"--table", "1"});
  ASSERT_TRUE(b.started());
  ASSERT_EQ(a.wait(180s), std::optional<int>(0)) << a.text();
  ASSERT_EQ(b.wait(60s), std::optional<int>(0)) << b.text();
  expectOneWinnerPaid(a, b);
}

}  // namespace
}  // namespace rl::testing
