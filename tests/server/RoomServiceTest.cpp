// The room service over ENet, against the real daemon.

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

#include "TestDaemon.h"
#include "server/room/RoomService.h"
#include "support/UdpRelay.h"

namespace rl::test {
namespace {

using wire::RoomMessage;
using wire::RoomOp;
using wire::Value;

class RoomService : public SqliteDaemonTest {
 protected:
  // An event code none of the tests' payloads use: it marks that everything before it has arrived.
  static constexpr std::uint8_t kMarker = 200;
  struct Player {
    std::string id;
    std::unique_ptr<RoomConn> conn;
  };
  // Through `port` when given (a relay in front of the room service).
  Player player(const std::string& device, std::uint16_t port = 0) {
    auto [id, ticket] = d->guest(device);
    Player p{id, std::make_unique<RoomConn>(port ? port : d->daemon().roomPort())};
    EXPECT_EQ(p.conn->auth(id, d->roomToken(ticket)), id);
    RoomMessage lobby;
    lobby.op = RoomOp::JoinLobby;
    p.conn->send(lobby);
    EXPECT_TRUE(p.conn->waitOp(RoomOp::JoinedLobby));
    return p;
  }
  // Random join for a table, creating a public room when none matches, as the game does.
  // Returns true when this player created the room.
  bool matchTable(Player& p, int table) {
    RoomMessage j;
    j.op = RoomOp::JoinRandom;
    j.properties = {{"tbl", Value(std::int32_t(table))}, {"isAvailable", Value(true)}};
    p.conn->send(j);
    auto reply = p.conn->waitFor([](const auto& v) {
      return v[0] == std::uint8_t(RoomOp::JoinedRoom) || v[0] == std::uint8_t(RoomOp::JoinRandomFailed);
    });
    EXPECT_TRUE(reply);
    if (reply && (*reply)[0] == std::uint8_t(RoomOp::JoinedRoom)) return false;
    RoomMessage c;
    c.op = RoomOp::CreateRoom;
    c.maxPlayers = 2;
    c.properties = j.properties;
    c.lobbyKeys = {"tbl", "isAvailable"};
    p.conn->send(c);
    EXPECT_TRUE(p.conn->waitOp(RoomOp::CreatedRoom));
    EXPECT_TRUE(p.conn->waitOp(RoomOp::JoinedRoom));
    return true;
  }
  void raise(Player& p, std::uint8_t code, Value v) {
    RoomMessage e;
    e.op = RoomOp::RaiseEvent;
    e.code = code;
    e.value = std::move(v);
    p.conn->send(e);
  }
};

TEST_F(RoomService, SameTableMeetsOtherTableDoesNotAndAnUnavailableRoomKeepsAThirdOut) {
  Player a = player("a"), b = player("b"), c = player("c"), e = player("e");
  EXPECT_TRUE(matchTable(a, 3));
  EXPECT_TRUE(matchTable(c, 4)) << "a table-4 player never joins the table-3 room";
  EXPECT_FALSE(matchTable(b, 3));
  auto entered = a.conn->waitOp(RoomOp::PlayerEntered);
  ASSERT_TRUE(entered);
  EXPECT_EQ(entered->name, b.id);

  // The owner closes the room; a third table-3 player must not get in.
  RoomMessage closeIt;
  closeIt.op = RoomOp::SetProperties;
  closeIt.properties = {{"isAvailable", Value(false)}};
  a.conn->send(closeIt);
  auto changed = b.conn->waitOp(RoomOp::PropertiesChanged);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->properties.at("isAvailable"), Value(false));
  EXPECT_TRUE(matchTable(e, 3));
}

TEST_F(RoomService, JoinedRoomNamesThePlayersByAccountIdWhateverTheyClaim) {
  auto [aid, at] = d->guest("a");
  auto [bid, bt] = d->guest("b");
  RoomConn liar(d->daemon().roomPort());
  // Username must match the token's account: claiming b's id with a's token fails.
  RoomMessage m;
  m.op = RoomOp::Auth;
  m.version = "1.0";
  m.username = bid;
  m.token = d->roomToken(at);
  liar.send(m);
  EXPECT_TRUE(liar.waitOp(RoomOp::AuthFailed));

  Player a = player("a"), b = player("b");
  RoomMessage create;
  create.op = RoomOp::JoinOrCreate;
  create.name = bid + aid;
  create.visible = false;
  create.maxPlayers = 2;
  a.conn->send(create);
  EXPECT_TRUE(a.conn->waitOp(RoomOp::CreatedRoom));
  EXPECT_TRUE(a.conn->waitOp(RoomOp::JoinedRoom));
  b.conn->send(create);
  auto joined = b.conn->waitOp(RoomOp::JoinedRoom);
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->name, bid + aid);
  ASSERT_EQ(joined->players.size(), 2u);
  EXPECT_EQ(joined->players[0].name, aid);
  EXPECT_EQ(joined->players[1].name, bid);
  // An invisible room is never offered to a random join.
  Player c = player("c");
  RoomMessage j;
  j.op = RoomOp::JoinRandom;
  c.conn->send(j);
  EXPECT_TRUE(c.conn->waitOp(RoomOp::JoinRandomFailed));
  c.conn->send(create);
  auto refused = c.conn->waitOp(RoomOp::OperationFailed);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->text, "NotInvited") << "a stranger is not told the pair is playing";
}

TEST_F(RoomService, EventsArriveInOrderWithTheirKindsToTheOtherPlayerOnly) {
  Player a = player("a"), b = player("b");
  matchTable(a, 1);
  matchTable(b, 1);
  std::vector<rl::Vector3> snapshot;
  for (int i = 0; i < 48; ++i) snapshot.emplace_back(float(i), -float(i), 0.5f);
  const std::vector<std::pair<std::uint8_t, Value>> sent = {
      {10, Value(std::monostate{})},
      {22, Value(std::int32_t(-7))},
      {141, Value(true)},
      {13, Value(std::string("You poted cue ball"))},
      {9, Value(rl::Vector3(1, 2, 3))},
      {7, Value(rl::Quaternion(0, 0, 0.7071f, 0.7071f))},
      {5, Value(snapshot)},
  };
  for (int round = 0; round < 20; ++round)
    for (const auto& [code, v] : sent) raise(a, code, v);
  for (int round = 0; round < 20; ++round)
    for (const auto& [code, v] : sent) {
      auto got = b.conn->waitOp(RoomOp::Event);
      ASSERT_TRUE(got) << "round " << round;
      EXPECT_EQ(got->code, code);
      EXPECT_EQ(got->value, v) << "code " << int(code);
    }
  // b answers once it has them all: an echo to a would have been queued ahead of the answer.
  raise(b, kMarker, Value(std::int32_t(-1)));
  auto first = a.conn->waitOp(RoomOp::Event);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->code, kMarker) << "never echoed to the sender";

  // Nothing is cached for a later joiner.
  RoomMessage leave;
  leave.op = RoomOp::LeaveRoom;
  leave.becomeInactive = true;
  b.conn->send(leave);
  EXPECT_TRUE(b.conn->waitOp(RoomOp::LeftRoom));
  EXPECT_TRUE(a.conn->waitOp(RoomOp::PlayerLeft));
  Player c = player("c");
  EXPECT_FALSE(matchTable(c, 1));
  // Sent once c is in: anything kept for a joiner would reach c ahead of it.
  raise(a, kMarker, Value(std::int32_t(-2)));
  auto firstForC = c.conn->waitOp(RoomOp::Event);
  ASSERT_TRUE(firstForC);
  EXPECT_EQ(firstForC->code, kMarker) << "an event from before c joined reached it";
}

TEST_F(RoomService, ADisconnectTellsTheOtherPlayer) {
  Player a = player("a"), b = player("b");
  matchTable(a, 2);
  matchTable(b, 2);
  ASSERT_TRUE(a.conn->waitOp(RoomOp::PlayerEntered));
  b.conn->disconnect();
  auto left = a.conn->waitOp(RoomOp::PlayerLeft);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->name, b.id);
}

// A player that stops acknowledging would make the daemon hold everything sent to it; past the
// cap (and the sender's burst on top of it) it is dropped, its room hears it left, and the
// sender, within its allowance, carries on.
TEST_F(RoomService, APeerThatStopsReadingIsDroppedPastTheQueueCap) {
  d.reset();
  d = std::make_unique<TestDaemon>("sqlite:" + (tmp / "cap.db").string(), [](server::Settings& s) {
    s.roomPeerQueueBytes = 4096;
    s.roomEventBurstBytes = 64 * 1024;
  });
  Player a = player("a"), b = player("b");
  matchTable(a, 2);
  matchTable(b, 2);
  ASSERT_TRUE(a.conn->waitOp(RoomOp::PlayerEntered));
  // b never services its host from here on: nothing it receives is acknowledged.
  std::optional<RoomMessage> left;
  for (int i = 0; i < 40 && !left; ++i) {
    raise(a, 1, Value(std::string(4000, 'x')));
    left = a.conn->waitOp(RoomOp::PlayerLeft, std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(left) << "b was never dropped";
  EXPECT_EQ(left->name, b.id);
  EXPECT_EQ(d->daemon().rooms().stats().players, 1u);
  EXPECT_EQ(d->daemon().rooms().stats().overfull, 1u);
}

// A player flooding its room with events once had the daemon queue them for the other player
// faster than it could take them in, until the cap dropped that player (within 20 ms) and the
// flooder won. The flooder is refused past its allowance instead; its opponent, and a room
// streaming at the game's own pace beside it, carry on untouched.
TEST_F(RoomService, AFloodingSenderIsRefusedItsExcessAndItsOpponentStays) {
  Player a = player("a"), b = player("b"), c = player("c"), e = player("e");
  matchTable(a, 2);
  matchTable(b, 2);
  matchTable(c, 3);
  matchTable(e, 3);
  ASSERT_TRUE(a.conn->waitOp(RoomOp::PlayerEntered));
  ASSERT_TRUE(c.conn->waitOp(RoomOp::PlayerEntered));
  const server::RoomLimits limits;  // the daemon's defaults
  const Value flood(std::string(1000, 'x'));
  // Beside it a snapshot every 5 ms, ten times what a device streams while the balls roll.
  const auto began = std::chrono::steady_clock::now();
  auto next = began;
  int sent = 0;
  std::int32_t streamed = 0;
  while (std::chrono::steady_clock::now() - began < std::chrono::milliseconds(1500)) {
    for (int i = 0; i < 50; ++i, ++sent) raise(a, 1, flood);
    if (std::chrono::steady_clock::now() >= next) {
      raise(c, 5, Value(std::vector<rl::Vector3>(48, rl::Vector3(float(streamed++), 0, 0))));
      next = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    }
    for (Player* q : {&a, &b, &c, &e}) q->conn->pump(std::chrono::milliseconds(0));
  }
  // Whatever is still on its way: every snapshot of the paced room, and what got through of the flood.
  auto snapshots = [&] {
    return std::count_if(e.conn->inbox().begin(), e.conn->inbox().end(),
                         [](const auto& v) { return v[0] == std::uint8_t(RoomOp::Event); });
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (snapshots() < streamed && std::chrono::steady_clock::now() < until)
    for (Player* q : {&a, &b, &c, &e}) q->conn->pump(std::chrono::milliseconds(5));
  for (Player* q : {&a, &b}) q->conn->pump(std::chrono::milliseconds(50));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  EXPECT_FALSE(b.conn->disconnected()) << "the receiver is never dropped for what another sent";
  EXPECT_FALSE(std::any_of(a.conn->inbox().begin(), a.conn->inbox().end(),
                           [](const auto& v) { return v[0] == std::uint8_t(RoomOp::PlayerLeft); }));
  EXPECT_EQ(d->daemon().rooms().stats().players, 4u);
  auto told = a.conn->waitFor([](const auto& v) {
    auto m = wire::decodeRoom(v.data(), v.size());
    return m && m->op == RoomOp::OperationFailed && m->failedOp == RoomOp::RaiseEvent && m->text == "RateLimited";
  });
  EXPECT_TRUE(told) << "the flooder is told";
  const auto delivered = std::count_if(b.conn->inbox().begin(), b.conn->inbox().end(),
                                       [](const auto& v) { return v[0] == std::uint8_t(RoomOp::Event); });
  EXPECT_GE(delivered, 1);
  // No more than the allowance over the whole run, however long the machine took for it.
  const double allowed = (limits.eventBurstBytes + limits.eventBytesPerSecond * seconds) / 1000;
  EXPECT_LE(delivered, allowed) << sent << " sent";
  EXPECT_LT(delivered, sent / 2);
  EXPECT_GT(d->daemon().rooms().stats().rateLimited, 0u);

  // The room at the game's pace lost nothing and was never refused.
  std::int32_t got = 0;
  for (const auto& v : e.conn->inbox()) {
    auto m = wire::decodeRoom(v.data(), v.size());
    if (!m || m->op != RoomOp::Event) continue;
    ASSERT_EQ(m->value, Value(std::vector<rl::Vector3>(48, rl::Vector3(float(got), 0, 0))));
    ++got;
  }
  EXPECT_EQ(got, streamed);
  // A refusal of c's last snapshot would reach c ahead of e's answer to it.
  raise(e, kMarker, Value(std::int32_t(-3)));
  auto answer = c.conn->waitFor([](const auto& v) {
    return v[0] == std::uint8_t(RoomOp::Event) || v[0] == std::uint8_t(RoomOp::OperationFailed);
  });
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)[0], std::uint8_t(RoomOp::Event)) << "the paced sender was refused";
  // The flooded room still plays both ways.
  raise(b, 7, Value(std::int32_t(1)));
  EXPECT_TRUE(a.conn->waitOp(RoomOp::Event));
}

// Each of these once cost the host a lobby call (on PostgreSQL a round trip on its thread) or a
// fan-out, as fast as one client could send them: the rooms beside it fell seconds behind.
TEST_F(RoomService, LobbyRequestsBeyondTheAllowanceAreRefusedToTheirSender) {
  const server::RoomLimits limits;  // the daemon's defaults
  struct Case {
    const char* name;
    RoomOp op;
    RoomOp served;  // the answer to a request that got through
    bool inRoom;
  } cases[] = {{"property changes", RoomOp::SetProperties, RoomOp::PropertiesChanged, true},
               {"random joins", RoomOp::JoinRandom, RoomOp::JoinRandomFailed, false},
               {"creating and leaving", RoomOp::CreateRoom, RoomOp::CreatedRoom, false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player a = player("a" + std::to_string(n)), b = player("b" + std::to_string(n));
    ++n;
    if (c.inRoom) {
      matchTable(a, 20 + n);
      matchTable(b, 20 + n);
      ASSERT_TRUE(a.conn->waitOp(RoomOp::PlayerEntered));
    }
    constexpr int kSent = 200;
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < kSent; ++i) {
      RoomMessage m;
      m.op = c.op;
      m.properties = {{"n", Value(std::int32_t(i))}};
      m.maxPlayers = 2;
      a.conn->send(m);
      if (c.op == RoomOp::CreateRoom) {
        RoomMessage leave;
        leave.op = RoomOp::LeaveRoom;
        a.conn->send(leave);
      }
    }
    const auto limited = [](const std::vector<std::uint8_t>& v) {
      auto m = wire::decodeRoom(v.data(), v.size());
      return m && m->op == RoomOp::OperationFailed && m->text == "RateLimited";
    };
    ASSERT_TRUE(a.conn->waitFor(limited)) << "the sender is told";
    for (int i = 0; i < 20; ++i)
      for (Player* q : {&a, &b}) q->conn->pump(std::chrono::milliseconds(10));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const auto served = std::count_if(a.conn->inbox().begin(), a.conn->inbox().end(),
                                      [&](const auto& v) { return v[0] == std::uint8_t(c.served); });
    const double allowed = limits.lobbyRequestBurst + limits.lobbyRequestsPerSecond * seconds;
    EXPECT_GE(served, 1);
    EXPECT_LE(served, allowed);
    if (c.inRoom) {
      const auto fannedOut = std::count_if(b.conn->inbox().begin(), b.conn->inbox().end(), [](const auto& v) {
        return v[0] == std::uint8_t(RoomOp::PropertiesChanged);
      });
      EXPECT_EQ(fannedOut, served) << "what was refused reached nobody";
    }
    EXPECT_FALSE(a.conn->disconnected());
  }
  EXPECT_GT(d->daemon().rooms().stats().rateLimited, 0u);
}

// ENet holds what arrives behind a lost packet, and past its cap refuses everything, the resent
// packet too: such a connection could only time out, a link silence later on the daemon's side,
// with its room waiting. It is let go at once instead.
TEST_F(RoomService, AConnectionHeldBehindALostPacketIsLetGoAtOnce) {
  d.reset();
  d = std::make_unique<TestDaemon>("sqlite:" + (tmp / "held.db").string(),
                                   [](server::Settings& s) { s.peerHeldBytes = 64 * 1024; });
  testing::UdpRelay relay(d->daemon().roomPort(), {std::chrono::milliseconds(10), {}, 0});
  Player a = player("a"), b = player("b", relay.port());
  matchTable(a, 2);
  matchTable(b, 2);
  ASSERT_TRUE(a.conn->waitOp(RoomOp::PlayerEntered));
  relay.setLoss(0.3);
  // Far more than the cap, faster than a lost piece of it can be resent.
  for (int i = 0; i < 64; ++i) raise(b, 1, Value(std::string(8000, 'x')));
  std::optional<RoomMessage> left;
  // A hang bound only: about a second here, over six under the sanitizers on a loaded machine.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!left && std::chrono::steady_clock::now() < until) {
    b.conn->pump(std::chrono::milliseconds(10));
    left = a.conn->waitOp(RoomOp::PlayerLeft, std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(left) << "b was not let go";
  EXPECT_EQ(left->name, b.id);
  EXPECT_EQ(d->daemon().rooms().stats().players, 1u);
}

TEST_F(RoomService, BadTokensAndGarbageAreRefusedAndTheServiceCarriesOn) {
  auto [aid, at] = d->guest("a");
  const auto& signer = d->daemon().signer();
  struct Case {
    const char* name;
    std::string token;
  } cases[] = {
      {"expired", signer.issue(server::TokenKind::Room, aid, -1)},
      {"session ticket", at},
      {"garbage", "not a token"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    RoomConn conn(d->daemon().roomPort());
    RoomMessage m;
    m.op = RoomOp::Auth;
    m.version = "1.0";
    m.username = aid;
    m.token = c.token;
    conn.send(m);
    EXPECT_TRUE(conn.waitOp(RoomOp::AuthFailed)) << c.name;
  }
  {
    // A refused client that stays connected is let go after a short grace.
    RoomConn silent(d->daemon().roomPort());
    RoomMessage m;
    m.op = RoomOp::Auth;
    m.version = "1.0";
    m.username = aid;
    m.token = "forged";
    silent.send(m);
    EXPECT_TRUE(silent.waitOp(RoomOp::AuthFailed));
    silent.waitFor([](const auto&) { return false; }, std::chrono::seconds(4));
    EXPECT_TRUE(silent.disconnected());
  }

  Player a = player("a");
  auto before = d->daemon().rooms().stats().dropped;
  RoomMessage ev;
  ev.op = RoomOp::RaiseEvent;
  ev.code = 5;
  ev.value = std::vector<rl::Vector3>(3);
  auto good = wire::encode(ev);
  std::vector<std::vector<std::uint8_t>> garbage = {
      {0xEE},                                       // unknown operation
      {good.begin(), good.end() - 1},               // truncated
      {std::uint8_t(RoomOp::RaiseEvent), 5, 99},    // unknown content kind
      {std::uint8_t(RoomOp::JoinedRoom), 1, 2, 3},  // a daemon-to-client kind, malformed
  };
  for (const auto& g : garbage) a.conn->sendBytes(g);
  // Above the packet cap ENet itself refuses to reassemble it; that sender's link is the only casualty.
  RoomConn flood(d->daemon().roomPort());
  flood.sendBytes(std::vector<std::uint8_t>(wire::kMaxPacket + 1, 0x08));
  flood.pump(std::chrono::milliseconds(100));
  // Each is answered with the protocol's own failure, naming the kind it could not read.
  for (const auto& g : garbage) {
    auto failed = a.conn->waitOp(RoomOp::OperationFailed);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->text, "MalformedMessage");
    EXPECT_EQ(static_cast<std::uint8_t>(failed->failedOp), g[0]);
  }
  // Still served on the same connection afterwards.
  EXPECT_TRUE(matchTable(a, 9));
  EXPECT_EQ(d->daemon().rooms().stats().dropped, before + garbage.size());
  EXPECT_FALSE(a.conn->disconnected());
}

// A challenge room is named by its two accounts; a third who learns the name never gets in,
// by any request, before, while or after the invited pair meet, and is told the same each time:
// nothing it hears says whether the two are playing (a full room once answered GameFull).
TEST_F(RoomService, APrivateChallengeRoomAdmitsOnlyItsTwoAccounts) {
  Player a = player("a"), b = player("b"), c = player("c");
  const std::string room = b.id + a.id;
  auto ask = [&](Player& who, RoomOp op, const std::string& name, bool visible = false) {
    RoomMessage m;
    m.op = op;
    m.name = name;
    m.visible = visible;
    m.maxPlayers = 2;
    who.conn->send(m);
  };
  struct Case {
    const char* name;
    RoomOp op;
    bool visible;
  };
  const Case squats[] = {{"join-or-create", RoomOp::JoinOrCreate, false},
                         {"create by name", RoomOp::CreateRoom, true},
                         {"join by name", RoomOp::JoinRoom, false}};
  auto strangerIsRefused = [&](const char* stage) {
    for (const Case& k : squats) {
      SCOPED_TRACE(std::string(k.name) + " " + stage);
      ask(c, k.op, room, k.visible);
      auto refused = c.conn->waitOp(RoomOp::OperationFailed);
      ASSERT_TRUE(refused);
      EXPECT_EQ(refused->text, "NotInvited");
    }
  };
  strangerIsRefused("before anyone");
  ask(a, RoomOp::JoinOrCreate, room);
  EXPECT_TRUE(a.conn->waitOp(RoomOp::CreatedRoom));
  strangerIsRefused("while one waits");
  ask(b, RoomOp::JoinOrCreate, room);
  auto joined = b.conn->waitOp(RoomOp::JoinedRoom);
  ASSERT_TRUE(joined);
  ASSERT_EQ(joined->players.size(), 2u);
  EXPECT_EQ(joined->players[0].name, a.id);
  auto entered = a.conn->waitOp(RoomOp::PlayerEntered);
  ASSERT_TRUE(entered);
  EXPECT_EQ(entered->name, b.id) << "the stranger never entered";
  strangerIsRefused("while the two play");

  // An open room of two says what it is to anyone.
  Player e = player("e");
  ask(a, RoomOp::LeaveRoom, "");
  ASSERT_TRUE(a.conn->waitOp(RoomOp::LeftRoom));
  ask(b, RoomOp::LeaveRoom, "");
  ASSERT_TRUE(b.conn->waitOp(RoomOp::LeftRoom));
  ask(a, RoomOp::JoinOrCreate, "open-table");
  ASSERT_TRUE(a.conn->waitOp(RoomOp::CreatedRoom));
  ask(e, RoomOp::JoinOrCreate, "open-table");
  ASSERT_TRUE(e.conn->waitOp(RoomOp::JoinedRoom));
  for (RoomOp op : {RoomOp::JoinOrCreate, RoomOp::JoinRoom}) {
    ask(c, op, "open-table");
    auto full = c.conn->waitOp(RoomOp::OperationFailed);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->text, "GameFull");
  }
}

// A version string with a line break once wrote a line of the attacker's choosing into the log.
TEST_F(RoomService, AClientVersionCannotForgeALogLine) {
  std::ostringstream captured;
  auto previous = spdlog::default_logger();
  d->restart([&] {
    auto logger =
        std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(captured));
    spdlog::set_default_logger(logger);
  });
  auto [id, ticket] = d->guest("a");
  RoomConn conn(d->daemon().roomPort());
  RoomMessage m;
  m.op = RoomOp::Auth;
  m.version = "1\nFORGED\r\x1b[2J";
  m.username = id;
  m.token = d->roomToken(ticket);
  conn.send(m);
  ASSERT_TRUE(conn.waitOp(RoomOp::AuthOk));
  conn.disconnect();
  d->restart([&] { spdlog::set_default_logger(previous); });
  std::string log = captured.str();
  EXPECT_EQ(log.find("\nFORGED"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_NE(log.find("(client 1\\x0aFORGED\\x0d\\x1b[2J)"), std::string::npos) << log;
}

}  // namespace
}  // namespace rl::test
