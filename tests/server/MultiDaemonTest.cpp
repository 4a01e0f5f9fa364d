// Two daemons on one PostgreSQL serve the same accounts: players connected to different daemons
// meet in one room and play, chat privately and see each other's status, and a password guesser
// is locked out on every daemon. PostgreSQL only: skipped when the test command started none.

#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include <algorithm>
#include <atomic>
#include <thread>

#include "RoomSeat.h"
#include "TestDaemon.h"
#include "platform/services/RoomClient.h"
#include "server/chat/ChatService.h"
#include "server/room/RoomService.h"

namespace rl::test {
namespace {

using namespace std::chrono_literals;
using services::RoomOptions;
using services::RoomProperties;
using wire::ChatOp;
using wire::Value;

class MultiDaemon : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp = std::filesystem::temp_directory_path() / ("rackline-multi-" + server::randomHex(6));
    std::filesystem::create_directories(tmp);
    url = freshStoreUrl("postgresql", tmp);
    if (url.empty()) GTEST_SKIP() << "RACKLINE_TEST_PG_URL is not set; several daemons on one store not tested";
    // Named, so that a test can end this test's connections and no other's.
    appName = "multi" + server::randomHex(6);
    url += "&application_name=" + appName;
    // Tickets and room tokens signed by one are taken by the other: the daemons share the key.
    // A listens on an address of its own, so a client sent there must take the address along;
    // it advertises its bind address, B the one it is given.
    a = std::make_unique<TestDaemon>(url, [this](server::Settings& s) {
      s.secretFile = tmp / "secret.key";
      s.bindAddress = kAddressA;
    });
    b = std::make_unique<TestDaemon>(url, [this](server::Settings& s) {
      s.secretFile = tmp / "secret.key";
      s.roomHosts = 2;
      s.chatHosts = 2;
      s.advertiseAddress = "127.0.0.1";
    });
  }
  static constexpr const char* kAddressA = "127.0.0.2";
  void TearDown() override {
    a.reset();
    b.reset();
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
  }
  std::filesystem::path tmp;
  std::string url, appName;
  std::unique_ptr<TestDaemon> a, b;
};

struct Seat : RoomSeat {
  std::vector<std::string> events;
  Seat() {
    room.subscribe([this](std::uint8_t code, const Value& v, int) {
      events.push_back(std::to_string(code) + ":" +
                       (std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : ""));
    });
  }
};

bool pumpUntil(std::initializer_list<RoomSeat*> seats, const std::function<bool()>& done) {
  return pumpSeatsUntil(seats, done, 10s);
}

// Daemons started together on a database that has no tables yet (a fresh deployment) all start.
TEST(MultiDaemonStart, DaemonsStartingAtOnceOnAFreshStoreAllStart) {
  auto tmp = std::filesystem::temp_directory_path() / ("rackline-start-" + server::randomHex(6));
  std::filesystem::create_directories(tmp);
  if (freshStoreUrl("postgresql", tmp).empty()) GTEST_SKIP() << "RACKLINE_TEST_PG_URL is not set";
  for (int round = 0; round < 4; ++round) {
    const std::string url = freshStoreUrl("postgresql", tmp);
    std::atomic<int> started{0};
    std::vector<std::thread> starters;
    for (int i = 0; i < 3; ++i)
      starters.emplace_back([&, i] {
        try {
          TestDaemon d(url, [&](server::Settings& s) { s.secretFile = tmp / ("key" + std::to_string(i)); });
          ++started;
        } catch (const std::exception& e) {
          ADD_FAILURE() << "round " << round << ": " << e.what();
        }
      });
    for (auto& t : starters) t.join();
    EXPECT_EQ(started, 3);
  }
  std::filesystem::remove_all(tmp);
}

// The room lives on the daemon of the player who made it; the other daemon sends its player there,
// whether found by a random join or asked for by name, and the game's room client follows.
TEST_F(MultiDaemon, PlayersOnDifferentDaemonsMeetInOneRoomAndPlay) {
  for (bool byName : {false, true}) {
    SCOPED_TRACE(byName ? "by name" : "random join");
    const std::string tag = byName ? "n" : "r";
    auto [idA, ticketA] = a->guest("ann" + tag);
    auto [idB, ticketB] = b->guest("bob" + tag);
    Seat sa, sb;
    sa.room.connect(kAddressA, a->daemon().roomPort(), idA, a->roomToken(ticketA), "1.0");
    sb.room.connect("127.0.0.1", b->daemon().roomPort(), idB, b->roomToken(ticketB), "1.0");
    ASSERT_TRUE(pumpUntil({&sa, &sb}, [&] { return sa.saw("master") && sb.saw("master"); }));
    RoomProperties table{{"tbl", Value(std::int32_t(byName ? 4 : 3))}, {"isAvailable", Value(true)}};
    RoomOptions pub{true, 2, table, {"tbl", "isAvailable"}};
    if (byName)
      sa.room.joinOrCreateRoom("friends-" + idA, pub);
    else
      sa.room.createRoom("", pub);
    ASSERT_TRUE(pumpUntil({&sa, &sb}, [&] { return sa.saw("joined"); }));
    if (byName)
      sb.room.joinOrCreateRoom("friends-" + idA, pub);
    else
      sb.room.joinRandomRoom(table, 0);
    ASSERT_TRUE(pumpUntil({&sa, &sb}, [&] { return sb.saw("joined") && sa.room.playerCount() == 2; }))
        << (sb.log.empty() ? "" : sb.log.back());
    EXPECT_EQ(sa.room.roomName(), sb.room.roomName());
    ASSERT_EQ(sb.room.otherPlayers().size(), 1u);
    EXPECT_EQ(sb.room.otherPlayers()[0].name, idA);
    EXPECT_EQ(a->daemon().rooms().stats().players, 2u) << "both players on the room's daemon";
    // A frame's exchange: the shooter's shot, the other's answer, each seen by the other only.
    sa.room.raiseEvent(7, Value(std::string("shot")));
    sa.room.flush();
    ASSERT_TRUE(pumpUntil({&sa, &sb}, [&] { return sb.events.size() == 1; }));
    sb.room.raiseEvent(9, Value(std::string("settled")));
    sb.room.flush();
    ASSERT_TRUE(pumpUntil({&sa, &sb}, [&] { return sa.events.size() == 1; }));
    EXPECT_EQ(sb.events, std::vector<std::string>{"7:shot"});
    EXPECT_EQ(sa.events, std::vector<std::string>{"9:settled"});
    EXPECT_FALSE(sb.saw("disconnected:RoomOnHost")) << "a move to another daemon is no disconnect for the game";
    sa.room.disconnect();
    sb.room.disconnect();
    pumpUntil({&sa, &sb},
              [&] { return sa.saw("disconnected:DisconnectByClient") && sb.saw("disconnected:DisconnectByClient"); });
  }
}

TEST_F(MultiDaemon, ARoomNameIsTakenOnEveryDaemon) {
  auto [idA, ticketA] = a->guest("own");
  auto [idB, ticketB] = b->guest("other");
  RoomConn ra(a->daemon().roomPort(), "", 3s, kAddressA), rb(b->daemon().roomPort());
  ASSERT_TRUE(ra.connected());
  ASSERT_EQ(ra.auth(idA, a->roomToken(ticketA)), idA);
  ASSERT_EQ(rb.auth(idB, b->roomToken(ticketB)), idB);
  wire::RoomMessage create;
  create.op = wire::RoomOp::CreateRoom;
  create.name = "taken";
  create.visible = false;
  ra.send(create);
  ASSERT_TRUE(ra.waitOp(wire::RoomOp::JoinedRoom));
  // Both of daemon B's hosts: whichever the name hashes to must see daemon A holds it.
  rb.send(create);
  auto moved = rb.waitFor([](const auto& v) {
    return !v.empty() &&
           (v[0] == std::uint8_t(wire::RoomOp::OperationFailed) || v[0] == std::uint8_t(wire::RoomOp::RoomOnHost));
  });
  ASSERT_TRUE(moved);
  auto m = wire::decodeRoom(moved->data(), moved->size());
  ASSERT_TRUE(m);
  if (m->op == wire::RoomOp::RoomOnHost) {
    // Sent to B's other host first; there the name is refused.
    EXPECT_EQ(m->address, "") << "another host of the same daemon";
    RoomConn rb2(m->port);
    ASSERT_EQ(rb2.auth(idB, b->roomToken(ticketB)), idB);
    rb2.send(create);
    auto f = rb2.waitOp(wire::RoomOp::OperationFailed);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->text, "GameIdAlreadyExists");
  } else {
    EXPECT_EQ(m->text, "GameIdAlreadyExists");
  }
  // Joining it by name from B leads to A, address and all.
  wire::RoomMessage join;
  join.op = wire::RoomOp::JoinRoom;
  join.name = "taken";
  bool sentToA = false;
  for (std::uint16_t port : b->daemon().rooms().ports()) {
    RoomConn c(port);
    ASSERT_EQ(c.auth(idB, b->roomToken(ticketB)), idB);
    c.send(join);
    auto r = c.waitOp(wire::RoomOp::RoomOnHost);
    ASSERT_TRUE(r);
    if (!r->address.empty()) {
      EXPECT_EQ(r->address, kAddressA);
      EXPECT_EQ(r->port, a->daemon().roomPort());
      sentToA = true;
    }
  }
  EXPECT_TRUE(sentToA);
}

// Waits for a status update of `user` with `status`, skipping others.
bool sawStatus(ChatConn& c, const std::string& user, int status) {
  auto end = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < end) {
    auto m = c.waitOp(ChatOp::StatusUpdate, 200ms);
    if (m && m->user == user && m->status == status) return true;
  }
  return false;
}

// Waits (up to 10 s) for a message of `op` on `c`, keeping `others` serviced meanwhile: a send of
// theirs lost on a loaded machine is resent only while their host is serviced, and the daemon
// times out a connection left silent for 5 s.
std::optional<wire::ChatMessage> waitServing(ChatConn& c, ChatOp op, std::initializer_list<ChatConn*> others) {
  auto end = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < end) {
    if (auto m = c.waitOp(op, 50ms)) return m;
    for (ChatConn* o : others) o->pump(5ms);
  }
  return std::nullopt;
}

TEST_F(MultiDaemon, StatusAndPrivateMessagesReachUsersOnTheOtherDaemon) {
  auto [idA, ticketA] = a->guest("chat-a");
  auto [idB, ticketB] = b->guest("chat-b");
  ChatConn cb(b->daemon().chatPort());
  ASSERT_TRUE(cb.auth(idB, b->roomToken(ticketB)));
  cb.addFriends({idA});
  ASSERT_TRUE(sawStatus(cb, idA, wire::kStatusOffline)) << "not connected anywhere yet";
  {
    ChatConn ca(a->daemon().chatPort(), "", 3s, kAddressA);
    ASSERT_TRUE(ca.auth(idA, a->roomToken(ticketA)));
    EXPECT_TRUE(sawStatus(cb, idA, wire::kStatusOnline));
    ca.setStatus(7);
    EXPECT_TRUE(sawStatus(cb, idA, 7));
    // A watcher arriving later on the other daemon is told the current status at once.
    ChatConn late(b->daemon().chatPort());
    auto [idL, ticketL] = b->guest("chat-late");
    ASSERT_TRUE(late.auth(idL, b->roomToken(ticketL)));
    late.addFriends({idA});
    EXPECT_TRUE(sawStatus(late, idA, 7));
    const std::string text("good game \x01 \xff", 13);
    ca.sendPrivate(idB, text);
    auto got = waitServing(cb, ChatOp::PrivateMessage, {&ca, &late});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->user, idA) << "the sender is who authenticated on the other daemon";
    EXPECT_EQ(got->text, text);
    cb.sendPrivate(idA, "thanks");
    auto back = waitServing(ca, ChatOp::PrivateMessage, {&cb, &late});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->user, idB);
    EXPECT_EQ(back->text, "thanks");
    ca.disconnect();
  }
  EXPECT_TRUE(sawStatus(cb, idA, wire::kStatusOffline)) << "gone from the other daemon";
}

// B's two chat hosts share its one relay: a user on either hears A's status and gets A's
// messages, and A gets the answer from B's second host.
TEST_F(MultiDaemon, EveryChatHostOfADaemonReachesTheOtherDaemon) {
  ASSERT_EQ(b->daemon().chat().ports().size(), 2u);
  auto [idA, ticketA] = a->guest("hosts-a");
  auto [idB0, ticketB0] = b->guest("hosts-b0");
  auto [idB1, ticketB1] = b->guest("hosts-b1");
  ChatConn b0(b->daemon().chat().ports()[0]), b1(b->daemon().chat().ports()[1]);
  ASSERT_TRUE(b0.auth(idB0, b->roomToken(ticketB0)));
  ASSERT_TRUE(b1.auth(idB1, b->roomToken(ticketB1)));
  b0.addFriends({idA});
  b1.addFriends({idA});
  ChatConn ca(a->daemon().chatPort(), "", 3s, kAddressA);
  ASSERT_TRUE(ca.auth(idA, a->roomToken(ticketA)));
  ca.setStatus(5);
  EXPECT_TRUE(sawStatus(b0, idA, 5));
  EXPECT_TRUE(sawStatus(b1, idA, 5));
  // A sends a private message across only to a user it knows to be on the other daemon; on a
  // loaded machine the news of b1 can come after A's own status has reached B.
  ca.addFriends({idB1});
  ASSERT_TRUE(sawStatus(ca, idB1, wire::kStatusOnline));
  ca.sendPrivate(idB1, "to the second host");
  auto got = waitServing(b1, ChatOp::PrivateMessage, {&ca, &b0});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->user, idA);
  b1.sendPrivate(idA, "back");
  auto back = waitServing(ca, ChatOp::PrivateMessage, {&b1, &b0});
  ASSERT_TRUE(back);
  EXPECT_EQ(back->user, idB1);
  ca.disconnect();
  EXPECT_TRUE(sawStatus(b0, idA, wire::kStatusOffline));
  EXPECT_TRUE(sawStatus(b1, idA, wire::kStatusOffline));
}

// The database ends every connection of both daemons (a restart, a fail-over): statuses and
// messages go on crossing once the daemons are connected again, and the store serves again.
TEST_F(MultiDaemon, ChatCarriesOnAfterTheDatabaseDropsEveryConnection) {
  auto [idA, ticketA] = a->guest("re-a");
  auto [idB, ticketB] = b->guest("re-b");
  ChatConn cb(b->daemon().chatPort());
  ASSERT_TRUE(cb.auth(idB, b->roomToken(ticketB)));
  cb.addFriends({idA});
  ChatConn ca(a->daemon().chatPort(), "", 3s, kAddressA);
  ASSERT_TRUE(ca.auth(idA, a->roomToken(ticketA)));
  ASSERT_TRUE(sawStatus(cb, idA, wire::kStatusOnline));
  {
    pqxx::connection db(url);
    pqxx::work t(db);
    auto ended = t.exec_params(
        "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity"
        " WHERE application_name = $1 AND pid <> pg_backend_pid()",
        appName);
    ASSERT_GT(ended[0][0].as<int>(), 2);
    t.commit();
  }
  ca.setStatus(9);
  EXPECT_TRUE(sawStatus(cb, idA, 9));
  ca.sendPrivate(idB, "still here");
  auto got = waitServing(cb, ChatOp::PrivateMessage, {&ca});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->text, "still here");
  // A request that meets a lost connection may fail; the next ones are served.
  int tries = 0;
  while (b->post("/account/login/custom", {{"customId", "re-c"}, {"createAccount", true}}).status != 200 &&
         ++tries < 10) {
  }
  EXPECT_LT(tries, 10);
}

// A daemon killed outright leaves its listings and statuses in the database; the live daemons
// neither send players to it nor show its users online for long.
TEST_F(MultiDaemon, WhatADeadDaemonLeftIsNeitherOfferedNorKept) {
  pqxx::connection db(url);
  {
    wire::Writer w;
    wire::writeProperties(w, {});
    std::string hex;
    for (std::uint8_t byte : w.take()) hex += "0123456789abcdef"[byte >> 4], hex += "0123456789abcdef"[byte & 15];
    pqxx::work t(db);
    t.exec("INSERT INTO live_nodes VALUES ('127.0.0.9:1', now() - interval '1 hour')");
    t.exec_params(
        "INSERT INTO lobby (room, node, visible, properties, max_players, players)"
        " VALUES ('ghost', '127.0.0.9:1', true, $1, 2, 1)",
        hex);
    t.commit();
  }
  auto [idB, ticketB] = b->guest("after-the-crash");
  RoomConn rb(b->daemon().roomPort());
  ASSERT_EQ(rb.auth(idB, b->roomToken(ticketB)), idB);
  wire::RoomMessage any;
  any.op = wire::RoomOp::JoinRandom;
  rb.send(any);
  EXPECT_TRUE(rb.waitOp(wire::RoomOp::JoinRandomFailed)) << "never sent to a daemon that is gone";

  // A user the dead daemon said was online, as a live daemon would have heard it.
  const std::string ghost = "00000000000000AA";
  ChatConn cb(b->daemon().chatPort());
  ASSERT_TRUE(cb.auth(idB, b->roomToken(ticketB)));
  cb.addFriends({ghost});
  ASSERT_TRUE(sawStatus(cb, ghost, wire::kStatusOffline));
  {
    pqxx::work t(db);
    auto channel = t.exec("SELECT name FROM presence_channel")[0][0].as<std::string>();
    t.exec_params("INSERT INTO presence VALUES ('127.0.0.9:2', $1, 2)", ghost);
    t.exec_params("SELECT pg_notify($1, $2)", channel, "S 127.0.0.9:2 " + ghost + " 2");
    t.commit();
  }
  EXPECT_TRUE(sawStatus(cb, ghost, wire::kStatusOnline));
  // Nobody marks that daemon alive, so within a few beats its users are offline everywhere.
  EXPECT_TRUE(sawStatus(cb, ghost, wire::kStatusOffline));
  auto left = [&](const char* sql) {
    for (int i = 0; i < 100; ++i) {
      pqxx::work t(db);
      if (t.exec(sql)[0][0].as<int>() == 0) return true;
      t.commit();
      std::this_thread::sleep_for(100ms);
    }
    return false;
  };
  EXPECT_TRUE(left("SELECT count(*) FROM lobby WHERE node = '127.0.0.9:1'"));
  EXPECT_TRUE(left("SELECT count(*) FROM presence WHERE node = '127.0.0.9:2'"));
}

// Wrong passwords counted on either daemon add up, and a source that has not failed still signs in.
TEST_F(MultiDaemon, WrongPasswordsOnEitherDaemonLockTheSourceOutOnBoth) {
  json cred = {{"email", "shared@b.co"}, {"password", "right12"}};
  ASSERT_EQ(a->post("/account/register", cred).status, 200);
  json wrong = {{"email", "shared@b.co"}, {"password", "wrong12"}};
  for (int i = 0; i < 5; ++i) {
    auto r = (i % 2 ? b : a)->post("/account/login/email", wrong);
    EXPECT_EQ(r.status, 401) << "attempt " << i << ": " << r.body.dump();
  }
  for (auto* d : {a.get(), b.get()}) {
    auto r = d->post("/account/login/email", cred);
    EXPECT_EQ(r.status, 429) << r.body.dump();
    EXPECT_EQ(r.body.value("error", ""), "TooManyAttempts");
  }
  EXPECT_EQ(b->postFrom("127.0.0.2", "/account/login/email", cred).status, 200);
  // The owner's sign-in clears only its own source's count.
  EXPECT_EQ(a->post("/account/login/email", cred).status, 429);
}

}  // namespace
}  // namespace rl::test
