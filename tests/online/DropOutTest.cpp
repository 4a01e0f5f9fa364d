// A player's network drops out mid-frame: the daemon keeps its seat, the game takes it back by
// itself once the network is back, and the frame goes on to one paid winner, coins conserved.
// One bot's room traffic goes through a datagram proxy that can cut it; the other's is direct.
#include <gtest/gtest.h>

#include "BotProcess.h"
#include "DatagramProxy.h"
#include "TestDaemon.h"
#include "support/TempFolder.h"

namespace rl::testing {
namespace {

using namespace std::chrono_literals;

class DropOutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    daemon = std::make_unique<test::TestDaemon>("sqlite:" + (tmp.path() / "store.db").string(),
                                                [](server::Settings& s) { s.roomSeatGraceSeconds = 60; });
    proxy = std::make_unique<DatagramProxy>(daemon->daemon().roomPort(), 7);
    writeDeployment(tmp.path() / "direct.json", daemon->daemon().httpPort(), daemon->daemon().roomPort(),
                    daemon->daemon().chatPort());
    writeDeployment(tmp.path() / "proxied.json", daemon->daemon().httpPort(), proxy->port(),
                    daemon->daemon().chatPort());
  }
  std::unique_ptr<BotProcess> bot(const std::string& name, const std::string& deployment) {
    auto p = std::make_unique<BotProcess>(tmp.path() / name, tmp.path() / deployment,
                                          std::vector<std::string>{"--table", "1", "--pace", "2"});
    EXPECT_TRUE(p->started());
    return p;
  }

  TempFolder tmp;
  std::unique_ptr<test::TestDaemon> daemon;
  std::unique_ptr<DatagramProxy> proxy;
};

TEST_F(DropOutTest, APlayerSilentPastTheLinkTimeOutComesBackAndTheFrameIsPaidOnce) {
  DatagramProxy::Conditions link;
  link.delay = 25ms;  // a 50 ms round trip
  proxy->set(link);
  auto a = bot("a", "direct.json");
  ASSERT_TRUE(a->waitForLine("OnCreatedRoom", 60s)) << a->text();
  auto b = bot("b", "proxied.json");
  ASSERT_TRUE(b->waitForLine("^table 1 against", 60s)) << b->text();
  std::this_thread::sleep_for(1s);
  // Silent for 15 s: past the 10 s after which both ends give the link up, well within the grace.
  proxy->setOutage(true);
  std::this_thread::sleep_for(15s);
  proxy->setOutage(false);
  ASSERT_EQ(a->wait(240s), std::optional<int>(0)) << a->text() << "\n--- b\n" << b->text();
  ASSERT_EQ(b->wait(60s), std::optional<int>(0)) << a->text() << "\n--- b\n" << b->text();
  const auto ra = results(*a), rb = results(*b);
  ASSERT_EQ(ra.size(), 1u) << a->text();
  ASSERT_EQ(rb.size(), 1u) << b->text();
  EXPECT_NE(ra[0].won, rb[0].won) << "exactly one winner\n" << a->text() << "\n--- b\n" << b->text();
  for (const BotResult& r : {ra[0], rb[0]}) EXPECT_EQ(r.after - r.before, -r.stake + (r.won ? 2 * r.stake : 0));
  EXPECT_EQ(ra[0].before + rb[0].before, ra[0].after + rb[0].after) << "coins conserved";
  // Decided at the table, not by a departure: the cut player took its seat back.
  EXPECT_TRUE(b->waitForLine("Room link lost mid-frame", 0s)) << b->text();
  EXPECT_TRUE(b->waitForLine("Back in the room", 0s)) << b->text();
  EXPECT_FALSE(a->waitForLine("Player disconnected. You won", 0s)) << a->text();
  EXPECT_FALSE(b->waitForLine("The frame was lost", 0s)) << b->text();
}

}  // namespace
}  // namespace rl::testing
