// Friends end to end: real `rackline` bots and the real daemon. Two accounts add each other,
// see each other online, one challenges the other into their private room and they play the
// frame; a rejected challenge, a friend who cannot pay the stake, and a friend who quits going
// offline.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "BotProcess.h"
#include "TestDaemon.h"
#include "support/TempFolder.h"

namespace rl::testing {
namespace {

using namespace std::chrono_literals;

std::optional<BotResult> result(const BotProcess& p) {
  const auto all = results(p);
  if (all.empty()) return std::nullopt;
  return all.front();
}

std::string firstMatch(const BotProcess& p, const std::string& pattern) {
  const std::regex re(pattern);
  for (const auto& l : p.lines()) {
    std::smatch m;
    if (std::regex_search(l, m, re)) return m[1];
  }
  return "";
}

class FriendsChallengeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    daemon = std::make_unique<test::TestDaemon>("sqlite:" + (tmp.path() / "store.db").string());
    deployment = tmp.path() / "deployment.json";
    writeDeployment(deployment, daemon->daemon().httpPort(), daemon->daemon().roomPort(), daemon->daemon().chatPort());
  }
  // A bot of the friends mode over the data folder of `name` (the same account every run).
  std::unique_ptr<BotProcess> bot(const std::string& name, std::vector<std::string> args, bool friendsMode = true) {
    if (friendsMode) args.insert(args.begin(), "--friends");
    auto p = std::make_unique<BotProcess>(tmp.path() / name, deployment, std::move(args));
    EXPECT_TRUE(p->started());
    return p;
  }
  // The account of `name`, signed in once.
  std::string accountOf(const std::string& name) {
    auto p = bot(name, {});
    EXPECT_EQ(p->wait(60s), std::optional<int>(0)) << p->text();
    return firstMatch(*p, "^signed in as ([0-9A-F]{16})");
  }

  TempFolder tmp;
  std::unique_ptr<test::TestDaemon> daemon;
  std::filesystem::path deployment;
};

TEST_F(FriendsChallengeTest, FriendsMeetOnlinePlayTheChallengeAndALoserWhoCannotPaySaysSo) {
  const std::string a = accountOf("a");
  ASSERT_FALSE(a.empty());
  auto b = bot("b", {"--add-friend", a, "--watch-friends", "--answer", "accept"});
  ASSERT_TRUE(b->waitForLine("^friend added " + a + "$", 60s)) << b->text();
  const std::string bId = firstMatch(*b, "^signed in as ([0-9A-F]{16})");
  auto ap = bot("a", {"--add-friend", bId, "--challenge", bId, "--table", "2"});

  ASSERT_TRUE(ap->waitForLine("^presence " + bId + " 2$", 60s)) << ap->text();
  ASSERT_TRUE(b->waitForLine("^presence " + a + " 2$", 60s)) << b->text();
  EXPECT_TRUE(ap->waitForLine("^challenge " + bId + " table 2 stake 100$", 30s)) << ap->text();
  EXPECT_TRUE(ap->waitForLine("^message: Invite friends successfully$", 10s)) << ap->text();
  // The private room is the friend's id followed by the challenger's.
  EXPECT_TRUE(
      b->waitForLine("^invitation: .* invited you to game from " + a + " stake 100 table 2 room " + bId + a + "$", 30s))
      << b->text();
  ASSERT_EQ(ap->wait(240s), std::optional<int>(0)) << ap->text();
  ASSERT_EQ(b->wait(60s), std::optional<int>(0)) << b->text();
  EXPECT_TRUE(ap->waitForLine("^table 2 against .* as owner$", 0s)) << ap->text();
  EXPECT_TRUE(b->waitForLine("^table 2 against .* as joiner$", 0s)) << b->text();
  // Friends already: the table offers no add-friend control.
  for (auto* p : {ap.get(), b.get()}) {
    EXPECT_TRUE(p->waitForLine("^table add-friend hidden$", 0s)) << p->text();
    EXPECT_FALSE(p->waitForLine("^table add-friend shown$", 0s)) << p->text();
  }
  const auto ra = result(*ap), rb = result(*b);
  ASSERT_TRUE(ra && rb);
  EXPECT_NE(ra->won, rb->won) << "exactly one winner";
  for (const BotResult& r : {*ra, *rb}) {
    EXPECT_EQ(r.stake, 100);
    EXPECT_EQ(r.before, 100);
    EXPECT_EQ(r.after - r.before, -r.stake + (r.won ? 2 * r.stake : 0));
  }

  // The loser has nothing left: accepting the winner's next challenge refuses it.
  const bool aWon = ra->won;
  const std::string winner = aWon ? "a" : "b", loser = aWon ? "b" : "a";
  const std::string winnerId = aWon ? a : bId, loserId = aWon ? bId : a;
  auto l = bot(loser, {"--watch-friends", "--answer", "accept"});
  auto w = bot(winner, {"--challenge", loserId, "--table", "2"});
  ASSERT_TRUE(l->waitForLine("^invitation: .* from " + winnerId + " stake 100 table 2", 60s)) << l->text();
  EXPECT_TRUE(l->waitForLine("^message: Not Enough Coins!$", 30s)) << l->text();
  EXPECT_TRUE(w->waitForLine("^dialog: .* can't play right now$", 30s)) << w->text();
  ASSERT_EQ(w->wait(30s), std::optional<int>(0)) << w->text();
  EXPECT_FALSE(w->waitForLine("^table ", 0s)) << w->text();
  // The winner has quit: its friend sees it go offline.
  EXPECT_TRUE(l->waitForLine("^presence " + winnerId + " 0$", 40s)) << l->text();
  EXPECT_FALSE(l->waitForLine("^table ", 0s)) << l->text();
}

TEST_F(FriendsChallengeTest, ARejectedChallengeLeavesBothInTheMenuWithTheirCoins) {
  const std::string a = accountOf("a");
  ASSERT_FALSE(a.empty());
  auto b = bot("b", {"--add-friend", a, "--watch-friends", "--answer", "reject"});
  ASSERT_TRUE(b->waitForLine("^friend added " + a + "$", 60s)) << b->text();
  const std::string bId = firstMatch(*b, "^signed in as ([0-9A-F]{16})");
  auto ap = bot("a", {"--add-friend", bId, "--challenge", bId, "--table", "1"});
  EXPECT_TRUE(b->waitForLine("^answered reject$", 60s)) << b->text();
  EXPECT_TRUE(ap->waitForLine("^dialog: .* can't play right now$", 30s)) << ap->text();
  ASSERT_EQ(ap->wait(30s), std::optional<int>(0)) << ap->text();
  EXPECT_FALSE(ap->waitForLine("^table ", 0s));
  EXPECT_FALSE(b->waitForLine("^table ", 0s));
}

TEST_F(FriendsChallengeTest, AskedAtTheTableTheOpponentAddsBackAndBothControlsGo) {
  auto a = bot("a", {"--table", "1", "--befriend-opponent"}, false);
  ASSERT_TRUE(a->waitForLine("OnCreatedRoom", 60s)) << a->text();
  auto b = bot("b", {"--table", "1", "--answer", "accept"}, false);
  ASSERT_EQ(a->wait(180s), std::optional<int>(0)) << a->text();
  ASSERT_EQ(b->wait(60s), std::optional<int>(0)) << b->text();
  const std::string aName = firstMatch(*b, "^table 1 against (.*) as joiner$");
  ASSERT_FALSE(aName.empty()) << b->text();
  EXPECT_TRUE(a->waitForLine("^table add-friend shown$", 0s)) << a->text();
  EXPECT_TRUE(a->waitForLine("^asked opponent to be friends$", 0s)) << a->text();
  EXPECT_TRUE(b->waitForLine("^friend request: " + aName + " want to add you to Friends$", 0s)) << b->text();
  EXPECT_TRUE(b->waitForLine("^answered friend request accept$", 0s)) << b->text();
  // Each side's control goes once its own back end took the friend.
  for (auto* p : {a.get(), b.get()}) EXPECT_TRUE(p->waitForLine("^table add-friend hidden$", 0s)) << p->text();

  // Both lists now hold the other: each sees the other online.
  const std::string aId = firstMatch(*a, "^signed in as ([0-9A-F]{16})"),
                    bId = firstMatch(*b, "^signed in as ([0-9A-F]{16})");
  auto aw = bot("a", {"--watch-friends"});
  auto bw = bot("b", {"--watch-friends"});
  EXPECT_TRUE(aw->waitForLine("^presence " + bId + " 2$", 60s)) << aw->text();
  EXPECT_TRUE(bw->waitForLine("^presence " + aId + " 2$", 60s)) << bw->text();
}

}  // namespace
}  // namespace rl::testing
