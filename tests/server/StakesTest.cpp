// A frame's stakes through the real daemon, with players speaking the room protocol themselves
// (a modified client could say anything): the stakes go into escrow when both are ready, the
// result or a departure pays them out, a restart gives them back, and coins are never made or
// lost on the way. Also the default daemon's refusal of a client's own coin writes.

#include "TestDaemon.h"
#include "platform/services/wire/HttpApi.h"
#include "server/common/Crypto.h"

namespace rl::test {
namespace {

using namespace std::chrono_literals;
using wire::RoomMessage;
using wire::RoomOp;
namespace ev = wire::room_event;

class Stakes : public StoreTest {
 protected:
  void tweak(server::Settings& s) override { s.ledgerEscrowGraceSeconds = 1; }

  struct Seat {
    std::string id, ticket;
    std::unique_ptr<RoomConn> conn;
  };
  Seat seat(const std::string& device) {
    auto [id, ticket] = d->guest(device + "-" + server::randomHex(4));
    Seat s{id, ticket, std::make_unique<RoomConn>(d->daemon().roomPort())};
    EXPECT_EQ(s.conn->auth(id, d->roomToken(ticket)), id);
    return s;
  }
  // Both in one room of `table`, `a` its owner.
  void meet(Seat& a, Seat& b, int table) {
    const std::string room = "stakes-" + server::randomHex(4);
    RoomMessage c;
    c.op = RoomOp::CreateRoom;
    c.name = room;
    c.maxPlayers = 2;
    c.properties = {{wire::kTableProperty, wire::Value(std::int32_t(table))}};
    a.conn->send(c);
    ASSERT_TRUE(a.conn->waitOp(RoomOp::JoinedRoom));
    RoomMessage j;
    j.op = RoomOp::JoinRoom;
    j.name = room;
    b.conn->send(j);
    ASSERT_TRUE(b.conn->waitOp(RoomOp::JoinedRoom));
    ASSERT_TRUE(a.conn->waitOp(RoomOp::PlayerEntered));
  }
  static void raise(Seat& s, std::uint8_t code) {
    RoomMessage e;
    e.op = RoomOp::RaiseEvent;
    e.code = code;
    e.value = std::int32_t{1};
    s.conn->send(e);
  }
  // The daemon's word (actor 0) that the stakes moved, within `t`; `anyone`: whoever says it.
  static bool told(Seat& s, std::uint8_t code, std::chrono::milliseconds t = 3s, bool anyone = false) {
    return s.conn
        ->waitFor(
            [code, anyone](const std::vector<std::uint8_t>& v) {
              auto m = wire::decodeRoom(v.data(), v.size());
              return m && m->op == RoomOp::Event && m->code == code && (anyone || m->actor == 0);
            },
            t)
        .has_value();
  }
  std::int64_t balance(const Seat& s) {
    auto r = d->post(wire::http::kCoinsBalance, json::object(), s.ticket);
    EXPECT_EQ(r.status, 200) << r.body.dump();
    return r.body.value("balance", std::int64_t{-1});
  }
  std::int64_t held(const std::vector<const Seat*>& seats) {
    std::int64_t sum = d->daemon().store().coinsInEscrow();
    for (const Seat* s : seats) sum += d->daemon().store().coinBalance(s->id);
    return sum;
  }
  // Both ready on table 1 (entry fee 50): the stakes are taken.
  void startFrame(Seat& a, Seat& b) {
    raise(a, ev::kReady);
    raise(b, ev::kReady);
    ASSERT_TRUE(told(a, ev::kStakeTaken));
    ASSERT_TRUE(told(b, ev::kStakeTaken));
    EXPECT_EQ(balance(a), 50);
    EXPECT_EQ(balance(b), 50);
    EXPECT_EQ(d->daemon().store().coinsInEscrow(), 100);
  }
};

// Each way a staked frame ends, and what each player holds after: 100 coins each to start,
// table 1's fee is 50, so the winner ends on 150 and the loser on 50.
TEST_P(Stakes, AFrameIsPaidToItsWinnerByResultOrDepartureAndCoinsAreConserved) {
  enum class End { ALost, BWon, ALeaves, ADrops, BLeavesAfterALost };
  struct Case {
    const char* name;
    End end;
    std::int64_t a, b;
  } cases[] = {
      {"a says it lost", End::ALost, 50, 150},
      {"b says it won", End::BWon, 50, 150},
      {"a leaves after the stake was taken", End::ALeaves, 50, 150},
      {"a's connection drops", End::ADrops, 50, 150},
      {"b leaves once the result is in", End::BLeavesAfterALost, 50, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Seat a = seat("a"), b = seat("b");
    ASSERT_EQ(held({&a, &b}), 200);
    ASSERT_NO_FATAL_FAILURE(meet(a, b, 1));
    ASSERT_NO_FATAL_FAILURE(startFrame(a, b));
    switch (c.end) {
      case End::ALost:
        raise(a, ev::kSenderLost);
        break;
      case End::BWon:
        raise(b, ev::kSenderWon);
        break;
      case End::ALeaves: {
        RoomMessage l;
        l.op = RoomOp::LeaveRoom;
        a.conn->send(l);
        break;
      }
      case End::ADrops:
        a.conn->disconnect();
        break;
      case End::BLeavesAfterALost: {
        raise(a, ev::kSenderLost);
        ASSERT_TRUE(told(b, ev::kStakeSettled));
        b.conn->disconnect();
        break;
      }
    }
    if (c.end != End::BLeavesAfterALost) {
      ASSERT_TRUE(told(b, ev::kStakeSettled));
    }
    EXPECT_EQ(balance(a), c.a);
    EXPECT_EQ(balance(b), c.b);
    EXPECT_EQ(held({&a, &b}), 200);
    EXPECT_EQ(d->daemon().store().coinsInEscrow(), 0);
  }
}

// What a modified client sends beyond the honest flow changes nothing: a second result, a
// forged word of the daemon's, a frame "started" alone, results with no frame.
TEST_P(Stakes, ResultsAndForgedEventsBeyondTheFrameMoveNoCoin) {
  Seat a = seat("a"), b = seat("b");
  ASSERT_NO_FATAL_FAILURE(meet(a, b, 1));
  raise(a, ev::kSenderWon);  // no frame yet
  raise(a, ev::kReady);      // alone
  raise(a, ev::kStakeSettled);
  raise(a, ev::kStakeTaken);
  EXPECT_FALSE(told(b, ev::kStakeTaken, 300ms, /*anyone=*/true)) << "only the daemon says the stakes moved";
  EXPECT_FALSE(told(b, ev::kStakeSettled, 1ms, /*anyone=*/true));
  EXPECT_EQ(balance(a), 100);
  ASSERT_NO_FATAL_FAILURE(startFrame(a, b));
  raise(b, ev::kSenderLost);
  ASSERT_TRUE(told(a, ev::kStakeSettled));
  // The loser's late claims, and the winner's.
  raise(b, ev::kSenderWon);
  raise(a, ev::kSenderLost);
  raise(b, ev::kReady);  // one ready is no frame
  EXPECT_FALSE(told(a, ev::kStakeSettled, 300ms));
  EXPECT_FALSE(told(a, ev::kStakeTaken, 1ms));
  EXPECT_EQ(balance(a), 150);
  EXPECT_EQ(balance(b), 50);
  EXPECT_EQ(held({&a, &b}), 200);
}

// A rematch is a frame of its own: both ask, both pay again, the result pays again.
TEST_P(Stakes, ARematchOpensItsOwnEscrow) {
  Seat a = seat("a"), b = seat("b");
  ASSERT_NO_FATAL_FAILURE(meet(a, b, 1));
  ASSERT_NO_FATAL_FAILURE(startFrame(a, b));
  raise(a, ev::kSenderWon);
  ASSERT_TRUE(told(a, ev::kStakeSettled));
  raise(a, ev::kRematch);
  raise(b, ev::kRematch);
  ASSERT_TRUE(told(a, ev::kStakeTaken));
  EXPECT_EQ(balance(a), 100);
  EXPECT_EQ(balance(b), 0);
  raise(b, ev::kSenderWon);
  ASSERT_TRUE(told(a, ev::kStakeSettled));
  EXPECT_EQ(balance(a), 100);
  EXPECT_EQ(balance(b), 100);
  EXPECT_EQ(held({&a, &b}), 200);
}

// A player who cannot pay the stake plays for nothing: neither pays, nothing is paid out.
TEST_P(Stakes, AFrameEitherPlayerCannotPayStakesNothing) {
  Seat a = seat("a"), b = seat("b");
  ASSERT_NO_FATAL_FAILURE(meet(a, b, 3));  // table 3: 250 each
  raise(a, ev::kReady);
  raise(b, ev::kReady);
  EXPECT_FALSE(told(a, ev::kStakeTaken, 500ms));
  raise(a, ev::kSenderWon);
  EXPECT_FALSE(told(b, ev::kStakeSettled, 300ms));
  EXPECT_EQ(balance(a), 100);
  EXPECT_EQ(balance(b), 100);
}

// The daemon stops mid-frame: the stakes are in the store, and the next start gives both back
// once the grace has passed.
TEST_P(Stakes, ADaemonRestartedMidFrameGivesBothStakesBack) {
  Seat a = seat("a"), b = seat("b");
  ASSERT_NO_FATAL_FAILURE(meet(a, b, 1));
  ASSERT_NO_FATAL_FAILURE(startFrame(a, b));
  // Still connected as it stops: nobody left, nobody forfeits.
  d->restart();
  a.conn.reset();
  b.conn.reset();
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (d->daemon().store().coinsInEscrow() > 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(d->daemon().store().coinsInEscrow(), 0);
  EXPECT_EQ(balance(a), 100);
  EXPECT_EQ(balance(b), 100);
}

// A modified client writes its own balance: the default daemon refuses every such write whole,
// whatever it says, and the balance and record stay the ledger's.
TEST_P(Stakes, AClientsOwnCoinWritesAreRefused) {
  auto [id, ticket] = d->guest("writer");
  for (const char* coins : {"1000000000", "2147483647", "-50", "100"}) {
    SCOPED_TRACE(coins);
    auto r = d->post(wire::http::kUpdateData, {{"data", {{"Coins", coins}, {"Score", "1"}}}}, ticket);
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body["error"], "CoinsReadOnly");
    auto rec = d->post(wire::http::kGetData, json::object(), ticket).body["data"];
    EXPECT_EQ(rec["Coins"]["value"], "100");
    EXPECT_FALSE(rec.contains("Score")) << "refused whole";
    EXPECT_EQ(d->daemon().store().coinBalance(id), 100);
  }
}

// The share reward, like the advert's, stops at its daily limit.
TEST_P(Stakes, ShareRewardsStopAtTheDailyLimit) {
  auto [id, ticket] = d->guest("sharer");
  const int limit = d->daemon().settings().ledgerSharesPerDay;
  for (int i = 0; i < limit; ++i)
    EXPECT_EQ(d->post(wire::http::kCoinsShare, {{"requestId", "share-" + std::to_string(i)}}, ticket).status, 200);
  auto again = d->post(wire::http::kCoinsShare, {{"requestId", "share-again"}}, ticket);
  EXPECT_EQ(again.status, 429);
  EXPECT_EQ(again.body["error"], "ShareLimit");
  // A retry of a paid one answers as it did and pays nothing more.
  auto retry = d->post(wire::http::kCoinsShare, {{"requestId", "share-0"}}, ticket);
  EXPECT_EQ(retry.status, 200);
  EXPECT_EQ(retry.body["replayed"], true);
  EXPECT_EQ(d->daemon().store().coinBalance(id), 100 + limit * d->daemon().settings().ledgerShareReward);
}

INSTANTIATE_TEST_SUITE_P(Stores, Stakes, ::testing::Values("sqlite", "postgres"), storeName);

}  // namespace
}  // namespace rl::test
