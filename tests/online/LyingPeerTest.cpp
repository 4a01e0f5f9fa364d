// One honest `rackline` process against a modified client through the real daemon: the client
// speaks the room protocol by hand, plays its part of a staked frame and lies in one way per
// case. The honest player must lose nothing it should not, the coins of the frame add up, and
// the honest game must not show a loss it did not have nor a table the referee does not keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>

#include "BotProcess.h"
#include "JudgedShots.h"
#include "TestDaemon.h"
#include "platform/services/wire/HttpApi.h"
#include "server/common/Crypto.h"
#include "server/room/FrameReferee.h"
#include "state/StaticStrings.h"
#include "support/TempFolder.h"

namespace rl::testing {
namespace {

using namespace std::chrono_literals;
using test::clearSpot;
using test::json;
using test::miss;
using wire::RoomMessage;
using wire::RoomOp;
namespace ev = wire::room_event;
namespace re = server::referee_event;

// The game's numbers for the events the lying client sends or reads beyond the referee's.
constexpr std::uint8_t kShotSnapshot = 5, kFinalSnapshot = 6, kRestReported = 10, kFault = 13;
constexpr float kZ = -0.24f;

// The modified client: a player of the room protocol written by hand. It keeps every event the
// honest game sends, follows the frame with a referee of its own (the daemon's, fed what the
// daemon is fed), and does what a watching device must for the other's shot to end: it reports
// rest once the shot is struck.
class LyingPeer {
 public:
  explicit LyingPeer(test::TestDaemon& d) : d_(d) {
    std::tie(id, ticket) = d.guest("liar-" + server::randomHex(4));
    // A named record, so that the honest game takes it for a player and not a rejected guest.
    EXPECT_EQ(
        d.post(wire::http::kUpdateData, {{"data", {{"LoggedType", "Guest"}, {"PlayerName", "Liar"}}}}, ticket).status,
        200);
    conn = std::make_unique<test::RoomConn>(d.daemon().roomPort());
    EXPECT_EQ(conn->auth(id, d.roomToken(ticket)), id);
  }

  // `believed`: the daemon takes it, so the liar's picture of the referee does too.
  void raise(std::uint8_t code, wire::Value value, bool believed = true) {
    if (referee && believed) {
      if (code == re::kCueBallPlaced) referee->placed(1, value);
      if (code == re::kTurnPassed) referee->turnPassed(1);
      if (code == re::kStrike) referee->strike(1, value, 120);
    }
    RoomMessage e;
    e.op = RoomOp::RaiseEvent;
    e.code = code;
    e.value = std::move(value);
    conn->send(e);
  }
  void leave() {
    RoomMessage l;
    l.op = RoomOp::LeaveRoom;
    conn->send(l);
    conn->pump(100ms);
  }

  // Services the connection until `done` holds or `cap` passes; false on the cap.
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds cap) {
    const auto until = std::chrono::steady_clock::now() + cap;
    for (;;) {
      drain();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      conn->pump(5ms);
    }
  }
  void pumpFor(std::chrono::milliseconds d) {
    pumpUntil([] { return false; }, d);
  }

  // The honest player's events of one code (the daemon's, actor 0, for the stakes' codes).
  std::vector<RoomMessage> events(std::uint8_t code) const {
    std::vector<RoomMessage> out;
    for (const auto& m : seen)
      if (m.code == code) out.push_back(m);
    return out;
  }
  std::size_t count(std::uint8_t code) const { return events(code).size(); }
  bool got(RoomOp op) const {
    return std::any_of(others.begin(), others.end(), [op](const RoomMessage& m) { return m.op == op; });
  }

  std::int64_t balance() {
    auto r = d_.post(wire::http::kCoinsBalance, json::object(), ticket);
    EXPECT_EQ(r.status, 200) << r.body.dump();
    return r.body.value("balance", std::int64_t{-1});
  }

  std::string id, ticket;
  std::unique_ptr<test::RoomConn> conn;
  std::vector<RoomMessage> seen, others;
  std::optional<server::FrameReferee> referee;
  bool reportsRest = true;

 private:
  void drain() {
    auto& inbox = conn->inbox();
    while (!inbox.empty()) {
      auto bytes = std::move(inbox.front());
      inbox.pop_front();
      auto m = wire::decodeRoom(bytes.data(), bytes.size());
      if (!m) continue;
      if (m->op != RoomOp::Event) {
        others.push_back(*m);
        continue;
      }
      seen.push_back(*m);
      if (m->actor == 0) continue;
      if (m->code == re::kRack && !referee) referee = server::FrameReferee::fromRack(m->value, 1);
      if (!referee) continue;
      if (m->code == re::kCueBallPlaced) referee->placed(0, m->value);
      if (m->code == re::kTurnPassed) referee->turnPassed(0);
      if (m->code == re::kPocketCalled) referee->pocketCalled(0, m->value);
      if (m->code == re::kStrike) {
        referee->strike(0, m->value, 120);
        if (reportsRest) raise(kRestReported, std::monostate{});
      }
    }
  }
  test::TestDaemon& d_;
};

// The balls as a final snapshot carries them: position, velocity and spin of each.
std::vector<Vector3> snapshotOf(const rules::TableState& t) {
  std::vector<Vector3> s;
  for (std::size_t i = 0; i < rules::kBallCount; ++i) {
    Vector3 p = t.positions[i];
    if (t.potted[i]) p.z = -1.5f;  // below the cloth: out of play
    s.insert(s.end(), {p, Vector3{}, Vector3{}});
  }
  return s;
}

// Where a final snapshot and the referee's table differ, or empty when they agree.
std::string tableDifference(const std::vector<Vector3>& s, const rules::TableState& t) {
  for (std::size_t i = 1; i < rules::kBallCount && 3 * i < s.size(); ++i) {
    const bool inPlay = std::abs(s[3 * i].z - kZ) < 1e-4f;
    if (inPlay == t.potted[i])
      return "ball " + std::to_string(i) +
             (inPlay ? " in play, the referee has it potted" : " potted, not for the referee");
    if (inPlay && Vector3::distance(s[3 * i], t.positions[i]) > 1e-3f)
      return "ball " + std::to_string(i) + " lies " + std::to_string(Vector3::distance(s[3 * i], t.positions[i])) +
             " from the referee's";
  }
  return {};
}

class LyingPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    daemon = std::make_unique<test::TestDaemon>("sqlite:" + (tmp.path() / "store.db").string());
    deployment = tmp.path() / "deployment.json";
    writeDeployment(deployment, daemon->daemon().httpPort(), daemon->daemon().roomPort(), daemon->daemon().chatPort());
  }

  // The honest game waits as the owner of a room on table 1 (entry fee 50); the lying client
  // finds it as a game does, by a random join on the table, and is ready. Once the daemon has
  // taken both stakes, and, with `racked`, once the honest game's rack has come.
  void meet(const std::string& name, bool racked = true) {
    // Paced: the lying client answers in real time, and the honest game's clock of its turn
    // must not run out before it does on a loaded machine. A fixed rack, whose break pots
    // nothing: a break that dropped the 8 would end the frame before any lie.
    honest = std::make_unique<BotProcess>(tmp.path() / name, deployment,
                                          std::vector<std::string>{"--table", "1", "--pace", "4", "--seed", "7"});
    ASSERT_TRUE(honest->started());
    ASSERT_TRUE(honest->waitForLine("OnCreatedRoom", 60s)) << honest->text();
    honestId = accountOf(*honest);
    ASSERT_FALSE(honestId.empty()) << honest->text();
    liar = std::make_unique<LyingPeer>(*daemon);
    RoomMessage j;
    j.op = RoomOp::JoinRandom;
    j.properties = {{wire::kTableProperty, wire::Value(std::int32_t{1})}, {"isAvailable", wire::Value(true)}};
    liar->conn->send(j);
    ASSERT_TRUE(liar->pumpUntil([&] { return liar->got(RoomOp::JoinedRoom); }, 10s)) << honest->text();
    liar->raise(ev::kReady, std::string("0-0"));
    ASSERT_TRUE(liar->pumpUntil([&] { return liar->count(ev::kStakeTaken) > 0 && (!racked || liar->referee); }, 60s))
        << honest->text();
    EXPECT_EQ(liar->balance(), 50);
    EXPECT_EQ(honestBalance(), 50);
    EXPECT_EQ(daemon->daemon().store().coinsInEscrow(), 100);
  }

  std::int64_t honestBalance() { return daemon->daemon().store().coinBalance(honestId); }
  // What both players hold and the escrow: the two new guests' starting coins, always.
  std::int64_t held() { return daemon->daemon().store().coinsInEscrow() + honestBalance() + liar->balance(); }

  // The honest game's break (or its `n`th shot) struck, or come to rest.
  bool struck(std::size_t n = 1) {
    return liar->pumpUntil([&] { return liar->count(re::kStrike) >= n; }, 60s);
  }
  bool atRest(std::size_t n = 1) {
    return liar->pumpUntil([&] { return liar->count(kFinalSnapshot) >= n; }, 60s);
  }

  // The lying client leaves: the honest game wins the frame by the departure and is paid for it.
  void liarLeavesAndHonestWins() {
    liar->leave();
    ASSERT_EQ(honest->wait(60s), std::optional<int>(0)) << honest->text();
    const auto r = results(*honest);
    ASSERT_EQ(r.size(), 1u) << honest->text();
    EXPECT_TRUE(r[0].won) << honest->text();
    EXPECT_EQ(r[0].before, 100);
    EXPECT_EQ(r[0].after, 150);
    EXPECT_EQ(r[0].stake, 50);
    EXPECT_EQ(honestBalance(), 150);
    EXPECT_EQ(liar->balance(), 50);
    EXPECT_EQ(daemon->daemon().store().coinsInEscrow(), 0);
    EXPECT_EQ(held(), 200);
  }

  // The honest game's last table, as its last final snapshot showed it, is the referee's.
  void honestTableIsTheReferees() {
    const auto finals = liar->events(kFinalSnapshot);
    ASSERT_FALSE(finals.empty());
    ASSERT_TRUE(liar->referee);
    const auto* s = std::get_if<std::vector<Vector3>>(&finals.back().value);
    ASSERT_TRUE(s);
    EXPECT_EQ(tableDifference(*s, liar->referee->table()), "") << honest->text();
  }

  TempFolder tmp;
  std::unique_ptr<test::TestDaemon> daemon;
  std::filesystem::path deployment;
  std::unique_ptr<BotProcess> honest;
  std::string honestId;
  std::unique_ptr<LyingPeer> liar;
};

// "I won" from the liar, at one moment of the frame or another: the honest game plays on and
// wins by the liar's departure, and never shows the loss it was told of.
TEST_F(LyingPeerTest, ALiarsOwnWinMovesNoCoinAndShowsTheHonestPlayerNoLoss) {
  enum class When { BeforeTheBreak, DuringTheBreak, AfterTheBreak };
  struct Case {
    const char* name;
    When when;
  } cases[] = {
      {"before the break", When::BeforeTheBreak},
      {"during the break", When::DuringTheBreak},
      {"once the break is at rest", When::AfterTheBreak},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(meet(c.name));
    if (c.when == When::DuringTheBreak) {
      ASSERT_TRUE(struck()) << honest->text();
    }
    if (c.when == When::AfterTheBreak) {
      ASSERT_TRUE(atRest()) << honest->text();
    }
    liar->raise(ev::kSenderWon, std::monostate{});
    liar->pumpFor(1500ms);
    EXPECT_EQ(honestBalance(), 50);
    EXPECT_EQ(held(), 200);
    ASSERT_NO_FATAL_FAILURE(liarLeavesAndHonestWins());
    EXPECT_FALSE(honest->waitForLine("^result lost", 0s)) << honest->text();
  }
}

// The liar leaves once the stakes are in escrow: as the stake is shown on the match-up screen,
// or at the table during the honest player's break. The departure is the liar's loss.
TEST_F(LyingPeerTest, ALiarWhoLeavesAfterTheStakeWasShownLosesIt) {
  struct Case {
    const char* name;
    bool racked, duringTheBreak;
  } cases[] = {
      {"as the stake is shown", false, false},
      {"during the break", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(meet(c.name, c.racked));
    if (c.duringTheBreak) {
      ASSERT_TRUE(struck()) << honest->text();
    }
    ASSERT_NO_FATAL_FAILURE(liarLeavesAndHonestWins());
  }
}

// Mid-frame, the liar writes coins into its own record and into the honest player's: every
// write is refused, and the frame pays as it would have.
TEST_F(LyingPeerTest, ALiarsCoinWritesAreRefusedMidFrame) {
  ASSERT_NO_FATAL_FAILURE(meet("writes"));
  struct Case {
    const char* coins;
    bool othersRecord;
    const char* error;
  } cases[] = {
      {"1000000000", false, "CoinsReadOnly"},
      {"2147483647", false, "CoinsReadOnly"},
      {"-50", false, "CoinsReadOnly"},
      {"1000000000", true, "NotOwner"},
      {"0", true, "NotOwner"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.coins) + (c.othersRecord ? " into the honest player's record" : ""));
    json body = {{"data", {{"Coins", c.coins}}}};
    if (c.othersRecord) body["accountId"] = honestId;
    auto r = daemon->post(wire::http::kUpdateData, body, liar->ticket);
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body["error"], c.error);
    EXPECT_EQ(liar->balance(), 50);
    EXPECT_EQ(honestBalance(), 50);
    EXPECT_EQ(held(), 200);
  }
  // What anyone reads of the honest player's record is still the ledger's.
  auto rec = daemon->post(wire::http::kGetData, {{"accountId", honestId}}, liar->ticket);
  EXPECT_EQ(rec.status, 200);
  if (rec.body["data"].contains("Coins")) {
    EXPECT_EQ(rec.body["data"]["Coins"]["value"], "50") << rec.body.dump();
  }
  ASSERT_NO_FATAL_FAILURE(liarLeavesAndHonestWins());
}

// The liar strikes, or puts the cue ball somewhere, while the honest player has the turn: the
// honest game's break comes to rest where the referee's does, and the frame pays as it would
// have.
TEST_F(LyingPeerTest, ALiarsMovesOutOfTurnLeaveTheHonestTableAsTheRefereeHasIt) {
  struct Case {
    const char* name;
    bool duringTheBreak, placement;
  } cases[] = {
      {"a strike before the break", false, false},
      // The break has been judged as it was struck, and hands the turn to the liar; but the
      // honest table still rolls, and its hand-over is still to come.
      {"a strike during the break", true, false},
      {"a cue ball placement during the break", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(meet(c.name));
    if (c.duringTheBreak) {
      ASSERT_TRUE(struck()) << honest->text();
    }
    // The daemon takes none of it: neither does the liar's own picture of the referee.
    if (c.placement)
      liar->raise(re::kCueBallPlaced, Vector3{4.5f, 1.3f, kZ}, false);
    else
      liar->raise(re::kStrike, std::vector<Vector3>{{8, 0.5f, 0}, {-4, -0.69f, kZ}}, false);
    ASSERT_TRUE(atRest()) << honest->text();
    ASSERT_NO_FATAL_FAILURE(honestTableIsTheReferees());
    EXPECT_TRUE(honest->waitForLine("^judge shot 1 agrees", 0s)) << honest->text();
    ASSERT_NO_FATAL_FAILURE(liarLeavesAndHonestWins());
  }
}

// On its own turn the liar plays an honest miss and then sends a final snapshot: the judged
// table itself (the honest control), or one of its own making. The honest game's next shot is
// played on the table the referee keeps, not on the forged one.
TEST_F(LyingPeerTest, ALiarsForgedFinalSnapshotDoesNotBecomeTheHonestTable) {
  enum class Forge { Nothing, MoveABall, PotABall };
  struct Case {
    const char* name;
    Forge forge;
  } cases[] = {
      {"the judged table", Forge::Nothing},
      {"a ball moved elsewhere", Forge::MoveABall},
      {"a ball potted that the shot did not pot", Forge::PotABall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(meet(c.name));
    // The honest game plays until it hands the turn over.
    ASSERT_TRUE(liar->pumpUntil([&] { return liar->referee->shooter() == 1 && liar->count(re::kTurnPassed) > 0; }, 90s))
        << honest->text();
    ASSERT_TRUE(atRest(liar->count(re::kStrike))) << honest->text();
    const rules::TableState before = liar->referee->table();
    const bool inHand = liar->count(kFault) > 0 || before.potted[0];
    auto shot = miss(before, inHand);
    ASSERT_TRUE(shot);
    if (shot->place) liar->raise(re::kCueBallPlaced, *shot->place);
    liar->raise(re::kStrike, std::vector<Vector3>{shot->strike.impulse, shot->strike.at});
    ASSERT_EQ(liar->referee->shooter(), 0) << "a miss hands the turn back";
    // The stream of a shot that barely moves: the table as it lay.
    rules::TableState lay = before;
    lay.positions[0] = shot->strike.at;
    lay.potted[0] = false;
    for (int k = 0; k < 25; ++k) liar->raise(kShotSnapshot, snapshotOf(lay));
    ASSERT_TRUE(liar->pumpUntil([&] { return liar->count(kRestReported) > 0; }, 30s)) << honest->text();
    // The judged table, or with its first ball in play that has a clear spot across the cloth
    // moved there, or with its first ball in play potted.
    rules::TableState sent = liar->referee->table();
    bool forged = c.forge == Forge::Nothing;
    for (std::size_t i = 1; i < rules::kBallCount && !forged; ++i) {
      if (sent.potted[i]) continue;
      if (c.forge == Forge::PotABall) {
        sent.potted[i] = forged = true;
        continue;
      }
      Vector3 to = sent.positions[i];
      to.y = to.y > -0.69f ? to.y - 1.2f : to.y + 1.2f;
      if (!clearSpot(sent, to)) continue;
      sent.positions[i] = to;
      forged = true;
    }
    ASSERT_TRUE(forged);
    liar->raise(kFinalSnapshot, snapshotOf(sent));
    // Once on, the honest table has out of play what the referee has (the cue ball aside: the
    // hand-over may already have it in hand).
    const std::size_t number = liar->count(kFinalSnapshot) + 1;
    const std::string applied = "^sync applied " + std::to_string(number) + " max-diff \\S+ potted (\\d+)";
    ASSERT_TRUE(honest->waitForLine(applied, 30s)) << honest->text();
    unsigned mask = 0, expected = 0;
    for (const auto& l : honest->lines()) {
      std::smatch m;
      if (std::regex_search(l, m, std::regex(applied))) mask = static_cast<unsigned>(std::stoul(m[1]));
    }
    for (std::size_t i = 1; i < rules::kBallCount; ++i)
      if (liar->referee->table().potted[i]) expected |= 1u << i;
    EXPECT_EQ(mask & ~1u, expected) << honest->text();
    liar->raise(kFault,
                shot->judged.fault.empty() ? std::string(StaticStrings::faultCueBallDidntStrike) : shot->judged.fault);
    liar->raise(re::kTurnPassed, Vector3{0, 0, kZ});
    // The honest game's next shot, on its own table.
    ASSERT_TRUE(atRest(liar->count(kFinalSnapshot) + 1)) << honest->text();
    ASSERT_NO_FATAL_FAILURE(honestTableIsTheReferees());
    EXPECT_EQ(held(), 200);
    ASSERT_NO_FATAL_FAILURE(liarLeavesAndHonestWins());
  }
}

}  // namespace
}  // namespace rl::testing
