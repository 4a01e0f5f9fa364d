// What a phone's network does to a frame: silences past the link time-out, of one player or
// both, and a link that reorders and duplicates. The daemon keeps the seats, the games take them
// back by themselves, and every frame goes on to one paid winner, coins conserved. Each bot's room
// traffic goes through a datagram proxy of its own.
#include <gtest/gtest.h>

#include <ostream>

#include "BotProcess.h"
#include "DatagramProxy.h"
#include "TestDaemon.h"
#include "support/TempFolder.h"

namespace rl::testing {
namespace {

using namespace std::chrono_literals;

struct Network {
  const char* name;
  std::chrono::seconds silence;  // from just after the table opens
  bool bothSilent;
  double reorder, duplicate;  // all frame long, each way
};

void PrintTo(const Network& n, std::ostream* os) { *os << n.name; }

class DropOutTest : public ::testing::TestWithParam<Network> {
 protected:
  void SetUp() override {
    daemon = std::make_unique<test::TestDaemon>("sqlite:" + (tmp.path() / "store.db").string(),
                                                [](server::Settings& s) { s.roomSeatGraceSeconds = 60; });
    for (int k = 0; k < 2; ++k) {
      proxies[k] = std::make_unique<DatagramProxy>(daemon->daemon().roomPort(), 7 + k);
      writeDeployment(deployment(k), daemon->daemon().httpPort(), proxies[k]->port(), daemon->daemon().chatPort());
    }
  }
  std::filesystem::path deployment(int k) const { return tmp.path() / ("deployment" + std::to_string(k) + ".json"); }
  std::unique_ptr<BotProcess> bot(int k) {
    auto p = std::make_unique<BotProcess>(tmp.path() / (k == 0 ? "a" : "b"), deployment(k),
                                          std::vector<std::string>{"--table", "1", "--pace", "2"});
    EXPECT_TRUE(p->started());
    return p;
  }

  TempFolder tmp;
  std::unique_ptr<test::TestDaemon> daemon;
  std::unique_ptr<DatagramProxy> proxies[2];
};

TEST_P(DropOutTest, TheFrameGoesOnToOnePaidWinner) {
  const Network& net = GetParam();
  DatagramProxy::Conditions link;
  link.delay = 25ms;  // a 50 ms round trip
  link.reorder = net.reorder;
  link.duplicate = net.duplicate;
  for (auto& p : proxies) p->set(link);
  auto a = bot(0);
  ASSERT_TRUE(a->waitForLine("OnCreatedRoom", 60s)) << a->text();
  auto b = bot(1);
  ASSERT_TRUE(b->waitForLine("^table 1 against", 60s)) << b->text();
  std::vector<BotProcess*> cut = {b.get()};
  if (net.bothSilent) cut.push_back(a.get());
  if (net.silence > 0s) {
    std::this_thread::sleep_for(1s);
    proxies[1]->setOutage(true);
    if (net.bothSilent) proxies[0]->setOutage(true);
    std::this_thread::sleep_for(net.silence);
    for (auto& p : proxies) p->setOutage(false);
  }
  ASSERT_EQ(a->wait(240s), std::optional<int>(0)) << a->text() << "\n--- b\n" << b->text();
  ASSERT_EQ(b->wait(60s), std::optional<int>(0)) << a->text() << "\n--- b\n" << b->text();
  const auto ra = results(*a), rb = results(*b);
  ASSERT_EQ(ra.size(), 1u) << a->text();
  ASSERT_EQ(rb.size(), 1u) << b->text();
  EXPECT_NE(ra[0].won, rb[0].won) << "exactly one winner\n" << a->text() << "\n--- b\n" << b->text();
  for (const BotResult& r : {ra[0], rb[0]}) EXPECT_EQ(r.after - r.before, -r.stake + (r.won ? 2 * r.stake : 0));
  EXPECT_EQ(ra[0].before + rb[0].before, ra[0].after + rb[0].after) << "coins conserved";
  // Decided at the table, not by a departure: whoever was cut took its seat back.
  for (BotProcess* p : {a.get(), b.get()}) {
    EXPECT_FALSE(p->waitForLine("Player disconnected. You won", 0s)) << p->text();
    EXPECT_FALSE(p->waitForLine("The frame was lost", 0s)) << p->text();
  }
  if (net.silence > 0s)
    for (BotProcess* p : cut) {
      EXPECT_TRUE(p->waitForLine("Room link lost mid-frame", 0s)) << p->text();
      EXPECT_TRUE(p->waitForLine("Back in the room", 0s)) << p->text();
    }
}

// Silences past the 10 s after which both ends give a link up, well within the seat's 60 s.
INSTANTIATE_TEST_SUITE_P(Networks, DropOutTest,
                         ::testing::Values(Network{"OnePlayerSilent15s", 15s, false, 0, 0},
                                           Network{"BothPlayersSilent15s", 15s, true, 0, 0},
                                           Network{"ReorderedAndDuplicated", 0s, false, 0.1, 0.1}),
                         [](const ::testing::TestParamInfo<Network>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace rl::testing
