// The room service on several hosts, through the game's own room client: both players of a room
// must end on its host, however they asked for it.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "TestDaemon.h"
#include "platform/services/RoomClient.h"
#include "server/room/RoomService.h"

namespace rl::test {
namespace {

using services::RoomCallbacks;
using services::RoomClient;
using services::RoomOptions;
using services::RoomProperties;
using wire::Value;

struct Seat {
  std::vector<std::string> log;
  int events = 0;
  RoomClient room;
  Seat()
      : room([this] {
          RoomCallbacks cb;
          cb.connectedToMaster = [this] { log.push_back("master"); };
          cb.disconnected = [this](const std::string& c) { log.push_back("disconnected:" + c); };
          cb.joinedRoom = [this] { log.push_back("joined"); };
          cb.joinRandomFailed = [this](const std::string&) { log.push_back("random-failed"); };
          cb.operationFailed = [this](const std::string& m) { log.push_back("failed:" + m); };
          return cb;
        }()) {
    room.subscribe([this](std::uint8_t, const Value&, int) { ++events; });
  }
  bool saw(const std::string& what) const { return std::find(log.begin(), log.end(), what) != log.end(); }
};

bool pumpUntil(std::initializer_list<Seat*> seats, const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    for (auto* s : seats) s->room.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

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

}  // namespace
}  // namespace rl::test
