// A frame's stakes through the real daemon, with players speaking the room protocol themselves
// (a modified client could say anything): the stakes go into escrow when both are ready, the
// result or a departure pays them out, a restart gives them back, and coins are never made or
// lost on the way. Also the default daemon's refusal of a client's own coin writes.

#include <cmath>
#include <optional>

#include "JudgedShots.h"
#include "TestDaemon.h"
#include "platform/physics/World.h"
#include "platform/services/wire/HttpApi.h"
#include "server/common/Crypto.h"
#include "server/room/FrameReferee.h"
#include "server/room/RefereedRelay.h"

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
    std::int32_t actor = 0;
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
    auto aIn = a.conn->waitOp(RoomOp::JoinedRoom);
    ASSERT_TRUE(aIn);
    a.actor = aIn->actor;
    RoomMessage j;
    j.op = RoomOp::JoinRoom;
    j.name = room;
    b.conn->send(j);
    auto bIn = b.conn->waitOp(RoomOp::JoinedRoom);
    ASSERT_TRUE(bIn);
    b.actor = bIn->actor;
    ASSERT_TRUE(a.conn->waitOp(RoomOp::PlayerEntered));
    roomName = room;
  }
  std::string roomName;  // the last room met in
  static void raise(Seat& s, std::uint8_t code, wire::Value value = std::int32_t{1}) {
    RoomMessage e;
    e.op = RoomOp::RaiseEvent;
    e.code = code;
    e.value = std::move(value);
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

namespace re = server::referee_event;
constexpr float kZ = -0.24f;

// Balls 1..15 for a frame played pot by pot: the stripes parked in the left corner, the solids
// and the 8 apart in the right half, each with a clear line to a pocket.
std::vector<Vector3> spreadRack() {
  std::vector<Vector3> rack(15);
  const Vector3 solids[] = {{3.8f, 1.2f, kZ}, {3.8f, -2.5f, kZ}, {1.5f, 1.3f, kZ},   {1.5f, -2.6f, kZ},
                            {2.6f, 0.3f, kZ}, {2.6f, -1.7f, kZ}, {0.3f, -0.69f, kZ}, {4.3f, -0.69f, kZ}};
  for (int n = 1; n <= 8; ++n) rack[static_cast<std::size_t>(n - 1)] = solids[n - 1];
  for (int k = 0; k < 7; ++k)
    rack[static_cast<std::size_t>(8 + k)] = {-4.6f + 0.6f * static_cast<float>(k % 4),
                                             -2.6f + 0.7f * static_cast<float>(k / 4), kZ};
  return rack;
}

wire::Value strikeValue(const rules::StrikeInput& s) { return std::vector<Vector3>{s.impulse, s.at}; }

std::array<Vector3, 6> pocketCentres() {
  physics::World w{physics::WorldSettings{}};
  const physics::Table table = rules::buildTableWorld(w);
  std::array<Vector3, 6> out;
  for (std::size_t i = 0; i < 6; ++i) out[i] = table.pocketCentres[i].toFloat();
  return out;
}

// Straight in from hand: `ball` alone down, the turn kept (or, for the 8, the frame won).
std::optional<Shot> potFromHand(const rules::TableState& t, int ball) {
  static const auto pockets = pocketCentres();
  const Vector3 target = t.positions[static_cast<std::size_t>(ball)];
  for (float back : {0.6f, 1.0f, 1.5f})
    for (const Vector3& pocket : pockets)
      for (float impulse : {0.6f, 0.8f, 1.0f, 0.45f}) {
        Vector3 u = pocket - target;
        u.z = 0;
        u = u.normalized();
        const Vector3 cue = target - u * (2 * rules::kBallRadius + back);
        if (!clearSpot(t, cue)) continue;
        rules::TableState s = t;
        s.cueBallPlaced = cue;
        s.positions[0] = cue;
        const rules::StrikeInput strike{u * impulse, cue};
        const rules::Judgement j = rules::judgeShot(s, strike);
        const bool wanted = ball == 8 ? j.result == rules::FrameResult::ShooterWon
                                      : j.pottedThisShot == std::vector<int>{ball} && !j.foul && j.turnKept;
        if (wanted && j.cameToRest) return Shot{cue, strike, j};
      }
  return std::nullopt;
}

// The first event `code` to reach `s` within `t`.
std::optional<RoomMessage> eventTo(RoomConn& s, std::uint8_t code, std::chrono::milliseconds t = 3s) {
  auto bytes = s.waitFor(
      [code](const std::vector<std::uint8_t>& v) {
        auto m = wire::decodeRoom(v.data(), v.size());
        return m && m->op == RoomOp::Event && m->code == code;
      },
      t);
  if (!bytes) return std::nullopt;
  return wire::decodeRoom(bytes->data(), bytes->size());
}

// A staked frame the daemon referees: the owner's rack, then the shots.
class Refereed : public Stakes {
 protected:
  // The tests play their shots far faster than any device.
  void tweak(server::Settings& s) override {
    Stakes::tweak(s);
    s.roomJudgeStrikesPerMinute = 6000;
  }
  void racked(Seat& a, Seat& b, const wire::Value& rack) {
    ASSERT_NO_FATAL_FAILURE(meet(a, b, 1));
    raise(a, re::kRack, rack);
    ASSERT_NO_FATAL_FAILURE(startFrame(a, b));
  }
  // Both in a staked frame on the spread rack, and the test's own referee following it.
  std::optional<server::FrameReferee> refereedFrame(Seat& a, Seat& b) {
    const auto rack = spreadRack();
    racked(a, b, wire::Value(rack));
    if (HasFatalFailure()) return std::nullopt;
    return server::FrameReferee::fromRack(rack, 1);
  }
  // `shooter` (at `seat`) plays `shot`, and as a device does, the next shooter strikes once its
  // `watcher` has seen it. The call of `local`, a referee following the same frame.
  server::FrameReferee::Call play(server::FrameReferee& local, Seat& shooter, RoomConn& watcher, int seat,
                                  const Shot& shot) {
    EXPECT_EQ(local.shooter(), seat);
    if (shot.place) {
      local.placed(seat, *shot.place);
      raise(shooter, re::kCueBallPlaced, *shot.place);
    }
    raise(shooter, re::kStrike, strikeValue(shot.strike));
    EXPECT_TRUE(watcher.waitFor(
        [v = strikeValue(shot.strike)](const std::vector<std::uint8_t>& bytes) {
          auto m = wire::decodeRoom(bytes.data(), bytes.size());
          return m && m->op == RoomOp::Event && m->code == re::kStrike && m->value == v;
        },
        3s));
    auto call = local.strike(seat, strikeValue(shot.strike), 120);
    // And closes it as a device does: its balls at rest, then the hand-over.
    if (call.kind == server::FrameReferee::Call::Played) {
      raise(shooter, 6, server::RefereedRelay::snapshotOf(call.judgement));
      raise(shooter, call.judgement.turnKept ? 12 : 9, call.judgement.positions[0]);
      // A turn handed over is the other's to play once it has heard so.
      if (!call.judgement.turnKept) {
        EXPECT_TRUE(eventTo(watcher, 9));
      }
    }
    return call;
  }
};

// The players' own results settle nothing in a frame the referee follows, whenever they come:
// before the break, after it, from either side. Leaving still forfeits.
TEST_P(Refereed, APlayersOwnResultMovesNoCoin) {
  Seat a = seat("a"), b = seat("b");
  const auto rack = spreadRack();
  ASSERT_NO_FATAL_FAILURE(racked(a, b, wire::Value(rack)));
  raise(b, ev::kSenderWon);
  raise(a, ev::kSenderLost);
  EXPECT_FALSE(told(a, ev::kStakeSettled, 300ms));
  // The break (a miss: a foul, nothing more), then the claims again.
  auto referee = server::FrameReferee::fromRack(rack, 1);
  ASSERT_TRUE(referee);
  auto breakShot = miss(referee->table(), true);
  ASSERT_TRUE(breakShot);
  raise(a, re::kCueBallPlaced, *breakShot->place);
  raise(a, re::kStrike, strikeValue(breakShot->strike));
  raise(b, ev::kSenderLost);
  raise(a, ev::kSenderWon);
  EXPECT_FALSE(told(a, ev::kStakeSettled, 500ms));
  EXPECT_EQ(balance(a), 50);
  EXPECT_EQ(balance(b), 50);
  a.conn->disconnect();
  ASSERT_TRUE(told(b, ev::kStakeSettled));
  EXPECT_EQ(balance(b), 150);
  EXPECT_EQ(held({&a, &b}), 200);
}

// A frame played to its end: the owner pots its group and then the 8, each from hand after the
// other's foul. The referee pays the owner, though the other claims the frame just before the
// last shot and strikes out of turn along the way.
TEST_P(Refereed, TheRefereesResultPaysAndStrikesOutOfTurnAreIgnored) {
  Seat a = seat("a"), b = seat("b");
  auto local = refereedFrame(a, b);
  ASSERT_TRUE(local);
  Seat* seats[] = {&a, &b};
  auto play = [&](int seat, const Shot& shot) {
    return Refereed::play(*local, *seats[seat], *seats[1 - seat]->conn, seat, shot);
  };
  auto outOfTurn = [&](const Shot& shot) {
    raise(b, re::kCueBallPlaced, *shot.place);
    raise(b, re::kStrike, strikeValue(shot.strike));
  };
  auto first = potFromHand(local->table(), 1);
  ASSERT_TRUE(first);
  outOfTurn(*first);
  auto c = play(0, *first);
  ASSERT_EQ(c.kind, server::FrameReferee::Call::Played);
  ASSERT_TRUE(local->table().groupsAssigned && local->table().shooterOwnsSolids);
  for (int ball = 2; ball <= 8; ++ball) {
    SCOPED_TRACE(ball);
    auto aMiss = miss(local->table(), false);
    ASSERT_TRUE(aMiss);
    ASSERT_EQ(play(0, *aMiss).kind, server::FrameReferee::Call::Played);
    auto bMiss = miss(local->table(), true);
    ASSERT_TRUE(bMiss);
    ASSERT_EQ(play(1, *bMiss).kind, server::FrameReferee::Call::Played);
    auto pot = potFromHand(local->table(), ball);
    ASSERT_TRUE(pot);
    if (ball == 8) {
      outOfTurn(*pot);  // the 8 early is b's loss, were it b's shot
      raise(b, ev::kSenderWon);
      EXPECT_FALSE(told(a, ev::kStakeSettled, 300ms));
    }
    c = play(0, *pot);
    ASSERT_EQ(c.kind, ball == 8 ? server::FrameReferee::Call::Won : server::FrameReferee::Call::Played);
  }
  EXPECT_EQ(c.winner, 0);
  ASSERT_TRUE(told(b, ev::kStakeSettled, 10s));
  EXPECT_EQ(balance(a), 150);
  EXPECT_EQ(balance(b), 50);
  EXPECT_EQ(held({&a, &b}), 200);
}

// A lying shooter's word on its shot reaches the other player as the referee judged the shot:
// its balls, its turn and no claim to the frame; the liar is told the referee's balls too. What
// the other player sends out of turn reaches nobody.
TEST_P(Refereed, TheOtherPlayerSeesTheShotAsTheRefereeJudgedIt) {
  Seat a = seat("a"), b = seat("b");
  auto local = refereedFrame(a, b);
  ASSERT_TRUE(local);
  auto breakShot = miss(local->table(), true);  // a foul: b's turn, with the cue ball in hand
  ASSERT_TRUE(breakShot);
  raise(b, re::kCueBallPlaced, Vector3{0, 0, kZ});
  raise(b, re::kStrike, strikeValue(breakShot->strike));
  raise(b, ev::kSenderWon);
  local->placed(0, *breakShot->place);
  raise(a, re::kCueBallPlaced, *breakShot->place);
  raise(a, re::kStrike, strikeValue(breakShot->strike));
  const auto call = local->strike(0, strikeValue(breakShot->strike), 120);
  ASSERT_EQ(call.kind, server::FrameReferee::Call::Played);
  ASSERT_FALSE(call.judgement.turnKept);
  const auto judged = server::RefereedRelay::snapshotOf(call.judgement);
  auto forged = judged;
  forged[3 * 8].x -= 1.0f;  // the 8 moved a ball's width and more
  raise(a, 6, forged);
  raise(a, 12, Vector3{1, 1, kZ});  // "my turn again"
  raise(a, ev::kSenderWon);

  auto snapshot = eventTo(*b.conn, 6);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(std::get<std::vector<Vector3>>(snapshot->value), judged);
  EXPECT_NE(snapshot->actor, 0) << "as the shooter's own, for devices that know no correction";
  auto correction = eventTo(*a.conn, 6);
  ASSERT_TRUE(correction);
  EXPECT_EQ(correction->actor, 0);
  EXPECT_EQ(std::get<std::vector<Vector3>>(correction->value), judged);
  EXPECT_TRUE(eventTo(*b.conn, 9)) << "the foul hands the turn over";
  EXPECT_FALSE(eventTo(*b.conn, ev::kSenderWon, 300ms));
  EXPECT_FALSE(eventTo(*a.conn, re::kStrike, 300ms)) << "b's strike out of turn";
  EXPECT_EQ(held({&a, &b}), 200);
}

// A frame the referee cannot follow is left to the players' word, but whoever sent what stopped
// it does not win by its own claim.
TEST_P(Refereed, AFrameTheRefereeCannotFollowIsTheirWordButNotTheSpoilersWin) {
  struct Case {
    const char* name;
    wire::Value rack, strike;  // from a, the owner and the shooter
  } cases[] = {
      {"a rack of three balls", std::vector<Vector3>(3, Vector3{0, -0.69f, kZ}), {}},
      {"a rack off the table", std::vector<Vector3>(15, Vector3{40, 0, kZ}), {}},
      {"a strike of one vector", {}, std::vector<Vector3>{{1, 0, 0}}},
      {"a strike that is no vector", {}, std::int32_t{7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Seat a = seat("a"), b = seat("b");
    const bool badRack = !std::holds_alternative<std::monostate>(c.rack);
    ASSERT_NO_FATAL_FAILURE(racked(a, b, badRack ? c.rack : wire::Value(spreadRack())));
    if (!badRack) raise(a, re::kStrike, c.strike);
    raise(a, ev::kSenderWon);
    EXPECT_FALSE(told(b, ev::kStakeSettled, 300ms));
    raise(b, ev::kSenderWon);
    ASSERT_TRUE(told(a, ev::kStakeSettled));
    EXPECT_EQ(balance(a), 50);
    EXPECT_EQ(balance(b), 150);
  }
}

// A player whose link drops mid-frame keeps its seat for the grace (a second here).
class AwaySeats : public Refereed {
 protected:
  void tweak(server::Settings& s) override {
    Refereed::tweak(s);
    s.roomSeatGraceSeconds = 1;
  }
  // A new connection of `s`'s account, on a new token, signed in before its old link goes: taking
  // the seat back then fits well within the grace.
  std::unique_ptr<RoomConn> signedInAgain(const Seat& s) {
    auto conn = std::make_unique<RoomConn>(d->daemon().roomPort());
    EXPECT_EQ(conn->auth(s.id, d->roomToken(s.ticket)), s.id);
    return conn;
  }
  // The answer to asking for the last room by name: JoinedRoom, or OperationFailed.
  std::optional<RoomMessage> askFor(RoomConn& conn, RoomOp op = RoomOp::JoinRoom) {
    RoomMessage j;
    j.op = op;
    j.name = roomName;
    conn.send(j);
    auto bytes = conn.waitFor([](const std::vector<std::uint8_t>& v) {
      return !v.empty() && (v[0] == static_cast<std::uint8_t>(RoomOp::JoinedRoom) ||
                            v[0] == static_cast<std::uint8_t>(RoomOp::OperationFailed));
    });
    if (!bytes) return std::nullopt;
    return wire::decodeRoom(bytes->data(), bytes->size());
  }
  // The daemon's word on the frame to a player back in its seat.
  static std::optional<json> frameState(RoomConn& conn) {
    auto e = eventTo(conn, 200);
    if (!e || e->actor != 0 || !std::holds_alternative<std::string>(e->value)) return std::nullopt;
    return json::parse(std::get<std::string>(e->value));
  }
};

// The striker's link drops before its shot's end is told: the other hears it as judged and waits;
// the striker, back on a new connection, has its seat, actor and the referee's table, and the
// frame goes on to the referee's result, paid once.
TEST_P(AwaySeats, ADroppedPlayerTakesItsSeatBackAndTheFramePlaysOnToTheRefereesResult) {
  Seat a = seat("a"), b = seat("b");
  auto local = refereedFrame(a, b);
  ASSERT_TRUE(local);
  auto first = potFromHand(local->table(), 1);
  ASSERT_TRUE(first);
  const auto call = play(*local, a, *b.conn, 0, *first);
  ASSERT_EQ(call.kind, server::FrameReferee::Call::Played);
  ASSERT_TRUE(call.judgement.turnKept);

  auto again = signedInAgain(a);
  a.conn->drop();
  auto paused = eventTo(*b.conn, 151);
  ASSERT_TRUE(paused);
  EXPECT_EQ(paused->actor, a.actor);
  auto snapshot = eventTo(*b.conn, 6);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(std::get<std::vector<Vector3>>(snapshot->value), server::RefereedRelay::snapshotOf(call.judgement));
  auto kept = eventTo(*b.conn, 12);
  ASSERT_TRUE(kept) << "the shot's end as judged: a plays on";
  EXPECT_EQ(kept->actor, a.actor);

  a.conn = std::move(again);
  auto joined = askFor(*a.conn);
  ASSERT_TRUE(joined);
  ASSERT_EQ(joined->op, RoomOp::JoinedRoom) << joined->text;
  EXPECT_EQ(joined->actor, a.actor);
  ASSERT_EQ(joined->players.size(), 2u);
  EXPECT_EQ(joined->players[0].actor, a.actor);
  EXPECT_EQ(joined->players[0].name, a.id);
  EXPECT_EQ(joined->players[1].actor, b.actor);
  EXPECT_EQ(joined->properties.at(wire::kTableProperty), wire::Value(std::int32_t{1}));
  auto resumed = eventTo(*b.conn, 152);
  ASSERT_TRUE(resumed);
  EXPECT_EQ(resumed->actor, a.actor);
  EXPECT_FALSE(b.conn->waitOp(RoomOp::PlayerEntered, 200ms)) << "the same opponent, not a new one";

  auto state = frameState(*a.conn);
  ASSERT_TRUE(state);
  EXPECT_EQ((*state)["refereed"], true);
  ASSERT_EQ((*state)["balls"].size(), rules::kBallCount);
  for (std::size_t n = 0; n < rules::kBallCount; ++n) {
    SCOPED_TRACE(n);
    const json& ball = (*state)["balls"][n];
    EXPECT_EQ(ball["x"].get<float>(), local->table().positions[n].x);
    EXPECT_EQ(ball["y"].get<float>(), local->table().positions[n].y);
    EXPECT_EQ(ball["potted"], local->table().potted[n]);
  }
  EXPECT_EQ((*state)["turn"], a.actor);
  EXPECT_EQ((*state)["groups"]["solids"], a.actor);
  EXPECT_EQ((*state)["groups"]["stripes"], b.actor);
  EXPECT_EQ((*state)["cueBallInHand"], false);
  EXPECT_EQ((*state)["breakPlayed"], true);
  EXPECT_EQ((*state)["escrow"], "open");

  // On to the end, as the refereed frame above: a pots its group and the 8 after b's fouls.
  server::FrameReferee::Call c;
  for (int ball = 2; ball <= 8; ++ball) {
    SCOPED_TRACE(ball);
    auto aMiss = miss(local->table(), false);
    ASSERT_TRUE(aMiss);
    ASSERT_EQ(play(*local, a, *b.conn, 0, *aMiss).kind, server::FrameReferee::Call::Played);
    auto bMiss = miss(local->table(), true);
    ASSERT_TRUE(bMiss);
    ASSERT_EQ(play(*local, b, *a.conn, 1, *bMiss).kind, server::FrameReferee::Call::Played);
    auto pot = potFromHand(local->table(), ball);
    ASSERT_TRUE(pot);
    c = play(*local, a, *b.conn, 0, *pot);
  }
  ASSERT_EQ(c.kind, server::FrameReferee::Call::Won);
  ASSERT_TRUE(told(a, ev::kStakeSettled, 10s));
  ASSERT_TRUE(told(b, ev::kStakeSettled));
  EXPECT_FALSE(told(a, ev::kStakeSettled, 300ms)) << "paid once";
  EXPECT_EQ(balance(a), 150);
  EXPECT_EQ(balance(b), 50);
  EXPECT_EQ(held({&a, &b}), 200);
}

// A seat not taken back in time leaves by the usual rules; a LeaveRoom keeps no seat at all.
TEST_P(AwaySeats, ASeatNotTakenBackInTimeLeavesByTheUsualRules) {
  enum class Gone { ADrops, BothDrop, BothDropBComesBack, ALeaves };
  struct Case {
    const char* name;
    Gone gone;
    std::int64_t a, b;
  } cases[] = {
      {"a not back: b wins the escrow", Gone::ADrops, 50, 150},
      {"neither back: both stakes go back", Gone::BothDrop, 100, 100},
      {"both away, b back: b wins", Gone::BothDropBComesBack, 50, 150},
      {"a leaves the room: b wins at once", Gone::ALeaves, 50, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Seat a = seat("a"), b = seat("b");
    ASSERT_NO_FATAL_FAILURE(racked(a, b, wire::Value(spreadRack())));
    switch (c.gone) {
      case Gone::ADrops:
        a.conn->drop();
        EXPECT_TRUE(eventTo(*b.conn, 151));
        break;
      case Gone::BothDrop: {
        a.conn->drop();
        b.conn->drop();
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (d->daemon().store().coinsInEscrow() > 0 && std::chrono::steady_clock::now() < end)
          std::this_thread::sleep_for(50ms);
        break;
      }
      case Gone::BothDropBComesBack: {
        auto again = signedInAgain(b);
        a.conn->drop();
        b.conn->drop();
        b.conn = std::move(again);
        auto joined = askFor(*b.conn);
        ASSERT_TRUE(joined);
        ASSERT_EQ(joined->op, RoomOp::JoinedRoom) << joined->text;
        EXPECT_EQ(joined->actor, b.actor);
        break;
      }
      case Gone::ALeaves: {
        RoomMessage l;
        l.op = RoomOp::LeaveRoom;
        a.conn->send(l);
        EXPECT_FALSE(eventTo(*b.conn, 151, 300ms)) << "no seat kept";
        break;
      }
    }
    if (c.gone != Gone::BothDrop) {
      ASSERT_TRUE(told(b, ev::kStakeSettled, 5s));
      auto left = b.conn->waitOp(RoomOp::PlayerLeft);
      ASSERT_TRUE(left);
      EXPECT_EQ(left->actor, a.actor);
    }
    EXPECT_EQ(d->daemon().store().coinsInEscrow(), 0);
    EXPECT_EQ(balance(a), c.a);
    EXPECT_EQ(balance(b), c.b);
    EXPECT_EQ(held({&a, &b}), 200);
  }
}

// Nobody else takes an away seat, by name or at random; its own account does, and a frame
// without a referee is told as what the daemon knows of it.
TEST_P(AwaySeats, AnAwaySeatIsNobodyElses) {
  Seat a = seat("a"), b = seat("b"), c = seat("c");
  ASSERT_NO_FATAL_FAILURE(meet(a, b, 1));
  ASSERT_NO_FATAL_FAILURE(startFrame(a, b));
  auto again = signedInAgain(a);
  a.conn->drop();
  ASSERT_TRUE(eventTo(*b.conn, 151));
  for (RoomOp op : {RoomOp::JoinRoom, RoomOp::JoinOrCreate}) {
    auto refused = askFor(*c.conn, op);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->op, RoomOp::OperationFailed);
    EXPECT_EQ(refused->text, "GameFull");
  }
  RoomMessage random;
  random.op = RoomOp::JoinRandom;
  c.conn->send(random);
  EXPECT_TRUE(c.conn->waitOp(RoomOp::JoinRandomFailed)) << "the room is not offered";

  a.conn = std::move(again);
  auto joined = askFor(*a.conn, RoomOp::JoinOrCreate);
  ASSERT_TRUE(joined);
  ASSERT_EQ(joined->op, RoomOp::JoinedRoom) << joined->text;
  EXPECT_EQ(joined->actor, a.actor);
  auto state = frameState(*a.conn);
  ASSERT_TRUE(state);
  EXPECT_EQ(*state, (json{{"refereed", false}, {"turn", nullptr}, {"escrow", "open"}}));
  EXPECT_TRUE(eventTo(*b.conn, 152));

  raise(b, ev::kSenderWon);
  ASSERT_TRUE(told(a, ev::kStakeSettled));
  EXPECT_EQ(balance(a), 50);
  EXPECT_EQ(balance(b), 150);
  EXPECT_EQ(held({&a, &b, &c}), 300);
}

// A player coming back before the daemon has seen its old link time out: mid-frame, the new
// connection takes the seat over and the old one is let go; outside a frame the room is full as before.
TEST_P(AwaySeats, ANewConnectionTakesOverASeatItsOldLinkStillHolds) {
  Seat a = seat("a"), b = seat("b");
  ASSERT_NO_FATAL_FAILURE(meet(a, b, 1));
  auto again = signedInAgain(a);
  auto full = askFor(*again);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->text, "GameFull") << "no frame under way";
  ASSERT_NO_FATAL_FAILURE(startFrame(a, b));
  auto joined = askFor(*again);
  ASSERT_TRUE(joined);
  ASSERT_EQ(joined->op, RoomOp::JoinedRoom) << joined->text;
  EXPECT_EQ(joined->actor, a.actor);
  const auto end = std::chrono::steady_clock::now() + 3s;
  while (!a.conn->disconnected() && std::chrono::steady_clock::now() < end) a.conn->pump(20ms);
  EXPECT_TRUE(a.conn->disconnected()) << "the old connection is let go";
  a.conn = std::move(again);
  EXPECT_TRUE(frameState(*a.conn));
  auto paused = eventTo(*b.conn, 151);
  auto resumed = eventTo(*b.conn, 152);
  ASSERT_TRUE(paused && resumed);
  EXPECT_EQ(resumed->actor, a.actor);
  EXPECT_FALSE(b.conn->waitOp(RoomOp::PlayerEntered, 200ms));
  raise(b, ev::kSenderLost);
  ASSERT_TRUE(told(a, ev::kStakeSettled));
  EXPECT_EQ(balance(a), 150);
  EXPECT_EQ(balance(b), 50);
  EXPECT_EQ(held({&a, &b}), 200);
}

// A shooter that never says how its shot ended does not hold the frame: past the shot's time and
// the daemon's allowance the other player gets the shot's end as judged, and plays on.
class RefereedWithAShortWait : public Refereed {
 protected:
  void tweak(server::Settings& s) override {
    Refereed::tweak(s);
    s.roomShotCloseSeconds = 1;
  }
};

TEST_P(RefereedWithAShortWait, AShotItsStrikerNeverClosesEndsAsJudged) {
  Seat a = seat("a"), b = seat("b");
  auto local = refereedFrame(a, b);
  ASSERT_TRUE(local);
  auto breakShot = miss(local->table(), true);  // a foul: b's turn
  ASSERT_TRUE(breakShot);
  local->placed(0, *breakShot->place);
  raise(a, re::kCueBallPlaced, *breakShot->place);
  raise(a, re::kStrike, strikeValue(breakShot->strike));
  const auto call = local->strike(0, strikeValue(breakShot->strike), 120);
  ASSERT_EQ(call.kind, server::FrameReferee::Call::Played);
  // a says nothing more.
  auto snapshot = eventTo(*b.conn, 6, 10s);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(std::get<std::vector<Vector3>>(snapshot->value), server::RefereedRelay::snapshotOf(call.judgement));
  EXPECT_TRUE(eventTo(*b.conn, 9));
  auto next = miss(local->table(), true);
  ASSERT_TRUE(next);
  raise(b, re::kCueBallPlaced, *next->place);
  raise(b, re::kStrike, strikeValue(next->strike));
  EXPECT_TRUE(eventTo(*a.conn, re::kStrike)) << "b plays on";
  EXPECT_EQ(held({&a, &b}), 200);
}

class RefereedAtADevicesPace : public Refereed {
 protected:
  void tweak(server::Settings& s) override {
    Refereed::tweak(s);
    s.roomJudgeStrikesPerMinute = 60;
  }
};

// Strikes faster than any shot is played would hold the host's judge for every other room: past
// the limit (here one a second, five at once) the frame is left to the players' word, but not the
// flooder's.
TEST_P(RefereedAtADevicesPace, StrikesFasterThanAnyShotStopTheRefereeingOfTheirFrame) {
  Seat a = seat("a"), b = seat("b");
  auto local = refereedFrame(a, b);
  ASSERT_TRUE(local);
  Seat* seats[] = {&a, &b};
  int seat = 0;
  for (int k = 0; k < 5; ++k, seat = 1 - seat) {
    auto shot = miss(local->table(), true);
    ASSERT_TRUE(shot);
    ASSERT_EQ(play(*local, *seats[seat], *seats[1 - seat]->conn, seat, *shot).kind, server::FrameReferee::Call::Played);
  }
  // The sixth within the second: the flooder's.
  auto shot = miss(local->table(), true);
  ASSERT_TRUE(shot);
  raise(*seats[seat], re::kCueBallPlaced, *shot->place);
  raise(*seats[seat], re::kStrike, strikeValue(shot->strike));
  raise(*seats[seat], ev::kSenderWon);
  EXPECT_FALSE(told(a, ev::kStakeSettled, 300ms));
  raise(*seats[1 - seat], ev::kSenderWon);
  ASSERT_TRUE(told(a, ev::kStakeSettled));
  EXPECT_EQ(balance(*seats[1 - seat]), 150);
  EXPECT_EQ(balance(*seats[seat]), 50);
}

INSTANTIATE_TEST_SUITE_P(Stores, RefereedAtADevicesPace, ::testing::Values("sqlite", "postgres"), storeName);

INSTANTIATE_TEST_SUITE_P(Stores, RefereedWithAShortWait, ::testing::Values("sqlite", "postgres"), storeName);

INSTANTIATE_TEST_SUITE_P(Stores, AwaySeats, ::testing::Values("sqlite", "postgres"), storeName);

INSTANTIATE_TEST_SUITE_P(Stores, Refereed, ::testing::Values("sqlite", "postgres"), storeName);

INSTANTIATE_TEST_SUITE_P(Stores, Stakes, ::testing::Values("sqlite", "postgres"), storeName);

}  // namespace
}  // namespace rl::test
