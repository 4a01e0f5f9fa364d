// The room service on several hosts, through the game's own room client: both players of a room
// must end on its host, however they asked for it.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "RoomSeat.h"
#include "TestDaemon.h"
#include "platform/services/RoomClient.h"
#include "server/room/AuthQueue.h"
#include "server/room/RoomService.h"

namespace rl::test {
namespace {

using services::RoomOptions;
using services::RoomProperties;
using wire::Value;
using nlohmann::json;

struct Seat : RoomSeat {
  int events = 0;
  Seat() {
    room.subscribe([this](std::uint8_t, const Value&, int) { ++events; });
  }
};

bool pumpUntil(std::initializer_list<RoomSeat*> seats, const std::function<bool()>& done) {
  return pumpSeatsUntil(seats, done, std::chrono::seconds(5));
}

bool pumpAllUntil(std::vector<std::unique_ptr<Seat>>& seats, const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    for (auto& s : seats) s->room.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct TempDir {
  std::filesystem::path path = std::filesystem::temp_directory_path() / ("rackline-hosts-" + server::randomHex(6));
  TempDir() { std::filesystem::create_directories(path); }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string store() const { return "sqlite:" + (path / "store.db").string(); }
};

// Each way into a room, on one host and on four: a random join finding a room the daemon named,
// and both players asking for the same name. On four hosts most rooms live on a host other than
// the first, so the clients are sent on and must ask again there.
TEST(RoomHosts, BothPlayersMeetOnTheRoomsHostAndPlay) {
  struct Case {
    int hosts;
    bool byName;
  };
  for (Case c : {Case{1, false}, Case{1, true}, Case{4, false}, Case{4, true}}) {
    SCOPED_TRACE(std::to_string(c.hosts) + " hosts, " + (c.byName ? "by name" : "random join"));
    auto dir = std::filesystem::temp_directory_path() / ("rackline-hosts-" + server::randomHex(6));
    std::filesystem::create_directories(dir);
    {
      TestDaemon d("sqlite:" + (dir / "store.db").string(), [&](server::Settings& s) { s.roomHosts = c.hosts; });
      ASSERT_EQ(d.daemon().rooms().ports().size(), static_cast<std::size_t>(c.hosts));
      // Several rooms, so that with four hosts some surely live away from the first.
      for (int r = 0; r < 6; ++r) {
        Seat a, b;
        std::string ids[2];
        Seat* seats[2] = {&a, &b};
        for (int i = 0; i < 2; ++i) {
          auto [id, ticket] = d.guest("r" + std::to_string(r) + "p" + std::to_string(i));
          ids[i] = id;
          seats[i]->room.connect("127.0.0.1", d.daemon().roomPort(), id, d.roomToken(ticket), "1.0");
        }
        ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return a.saw("master") && b.saw("master"); }));
        RoomProperties table{{"tbl", Value(std::int32_t(r))}, {"isAvailable", Value(true)}};
        RoomOptions pub{true, 2, table, {"tbl", "isAvailable"}};
        if (c.byName) {
          a.room.joinOrCreateRoom("table-" + std::to_string(r), pub);
          ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return a.saw("joined"); }));
          b.room.joinOrCreateRoom("table-" + std::to_string(r), pub);
        } else {
          a.room.createRoom("", pub);
          ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return a.saw("joined"); }));
          b.room.joinRandomRoom(table, 0);
        }
        ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return b.saw("joined") && a.room.playerCount() == 2; })) << b.log.back();
        EXPECT_EQ(a.room.roomName(), b.room.roomName());
        ASSERT_EQ(b.room.otherPlayers().size(), 1u);
        EXPECT_EQ(b.room.otherPlayers()[0].name, ids[0]);
        a.room.raiseEvent(7, Value(std::string("frame")));
        a.room.flush();
        ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return b.events == 1; }));
        EXPECT_EQ(a.events, 0);
        EXPECT_FALSE(a.saw("disconnected:RoomOnHost") || b.saw("disconnected:RoomOnHost"))
            << "a move to the room's host is no disconnect for the game";
        a.room.disconnect();
        b.room.disconnect();
        pumpUntil({&a, &b}, [&] { return a.saw("disconnected:DisconnectByClient") && b.saw("disconnected:DisconnectByClient"); });
      }
    }
    std::filesystem::remove_all(dir);
  }
}

// The room token comes with every host's port, the first being room_port. Players entering
// through any of them, each pair through two different hosts, meet on their room's host and play;
// a client given a list that does not start with its configured port ignores it.
TEST(RoomHosts, PlayersEnterThroughAnyHostAndMeet) {
  TempDir dir;
  TestDaemon d(dir.store(), [&](server::Settings& s) { s.roomHosts = 4; });
  const auto& ports = d.daemon().rooms().ports();
  auto [id0, ticket0] = d.guest("entry-list");
  auto answer = d.post("/account/room-token", {{"appId", "app"}}, ticket0);
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body.value("roomPorts", json::array()), json(ports));
  EXPECT_EQ(ports.front(), d.daemon().roomPort());

  for (std::size_t r = 0; r < 8; ++r) {
    SCOPED_TRACE("room " + std::to_string(r));
    Seat a, b;
    Seat* seats[2] = {&a, &b};
    for (std::size_t i = 0; i < 2; ++i) {
      auto [id, ticket] = d.guest("entry" + std::to_string(r) + "-" + std::to_string(i));
      std::string token = d.roomToken(ticket);
      if (r == 7)  // a list from another address mapping: the configured port it is
        seats[i]->room.connect("127.0.0.1", ports[0], {1, 2, 3}, id, token, "1.0");
      else if (r == 6)  // the game's way: one picked at random from the list
        seats[i]->room.connect("127.0.0.1", ports[0], ports, id, token, "1.0");
      else
        seats[i]->room.connect("127.0.0.1", ports[(r + i) % ports.size()], id, token, "1.0");
    }
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return a.saw("master") && b.saw("master"); }));
    RoomOptions opts{true, 2, {}, {}};
    a.room.joinOrCreateRoom("entry-table-" + std::to_string(r), opts);
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return a.saw("joined"); }));
    b.room.joinOrCreateRoom("entry-table-" + std::to_string(r), opts);
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return b.saw("joined") && a.room.playerCount() == 2; }));
    EXPECT_EQ(a.room.roomName(), b.room.roomName());
    b.room.raiseEvent(3, Value(std::string("shot")));
    b.room.flush();
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return a.events == 1; }));
    EXPECT_FALSE(a.saw("disconnected:RoomOnHost") || b.saw("disconnected:RoomOnHost"));
  }
}

// A crowd connecting at once while each host answers one authentication per pass: everyone is
// let in, nobody is dropped for waiting, and every pair still meets.
TEST(RoomHosts, ACrowdAuthenticatedOneAtATimePerPassAllGetIn) {
  TempDir dir;
  TestDaemon d(dir.store(), [&](server::Settings& s) {
    s.roomHosts = 2;
    s.roomAuthsPerPass = 1;
  });
  const auto& ports = d.daemon().rooms().ports();
  constexpr int kPlayers = 40;
  std::vector<std::unique_ptr<Seat>> seats;
  std::vector<std::pair<std::string, std::string>> who;
  for (int i = 0; i < kPlayers; ++i) {
    auto [id, ticket] = d.guest("crowd" + std::to_string(i));
    who.emplace_back(id, d.roomToken(ticket));
  }
  for (int i = 0; i < kPlayers; ++i) {
    seats.push_back(std::make_unique<Seat>());
    seats.back()->room.connect("127.0.0.1", ports[0], ports, who[static_cast<std::size_t>(i)].first,
                               who[static_cast<std::size_t>(i)].second, "1.0");
  }
  auto all = [&](const char* what) {
    return std::all_of(seats.begin(), seats.end(), [&](const auto& s) { return s->saw(what); });
  };
  ASSERT_TRUE(pumpAllUntil(seats, [&] { return all("master"); }));
  for (int i = 0; i < kPlayers; ++i)
    seats[static_cast<std::size_t>(i)]->room.joinOrCreateRoom("crowd-" + std::to_string(i / 2), RoomOptions{});
  ASSERT_TRUE(pumpAllUntil(seats, [&] {
    return std::all_of(seats.begin(), seats.end(), [](const auto& s) { return s->room.playerCount() == 2; });
  }));
  for (const auto& s : seats) EXPECT_FALSE(s->saw("disconnected:InvalidAuthentication"));
}

// The waiting line itself: first come, first served, a bounded number per pass; a connection
// that closed loses its turn, and a new connection in the same ENet slot queues afresh rather
// than inheriting it.
TEST(RoomHosts, AuthenticationsAreServedInArrivalOrderAndBounded) {
  server::AuthQueue<std::string> q(2);
  int slots[3];
  q.push(&slots[0], 1, "a");
  q.push(&slots[1], 2, "b");
  q.push(&slots[2], 3, "c");
  q.cancel(2);                 // b's connection closed while it waited
  q.push(&slots[1], 4, "b2");  // and a new one took its slot
  q.push(&slots[0], 1, "a-again");  // one attempt per connection: a's second is no second turn
  EXPECT_EQ(q.waiting(), 3u);
  auto names = [](const std::vector<server::AuthQueue<std::string>::Turn>& turns) {
    std::vector<std::string> out;
    for (const auto& t : turns) out.push_back(t.request);
    return out;
  };
  EXPECT_EQ(names(q.next()), (std::vector<std::string>{"a", "c"}));
  auto last = q.next();
  ASSERT_EQ(names(last), (std::vector<std::string>{"b2"}));
  EXPECT_EQ(last[0].slot, &slots[1]);
  EXPECT_EQ(last[0].connection, 4u);
  EXPECT_TRUE(q.next().empty());
  EXPECT_EQ(q.waiting(), 0u);
}

}  // namespace
}  // namespace rl::test
