// The room service on several hosts, through the game's own room client: both players of a room
// must end on its host, however they asked for it.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "RoomSeat.h"
#include "TestDaemon.h"
#include "platform/services/RoomClient.h"
#include "server/room/AuthQueue.h"
#include "server/room/LobbyDirectory.h"
#include "server/room/RoomService.h"

namespace rl::test {
namespace {

using nlohmann::json;
using services::RoomOptions;
using services::RoomProperties;
using wire::Value;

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
        pumpUntil({&a, &b},
                  [&] { return a.saw("disconnected:DisconnectByClient") && b.saw("disconnected:DisconnectByClient"); });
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
  q.cancel(2);                      // b's connection closed while it waited
  q.push(&slots[1], 4, "b2");       // and a new one took its slot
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

// A lobby whose random claims and listings stop at a gate while the test holds it, as a
// PostgreSQL round trip would, only as long as the test likes.
struct LobbyGate {
  std::mutex m;
  std::condition_variable cv;
  bool held = false;
  int waiting = 0;
  void hold() {
    std::lock_guard g(m);
    held = true;
  }
  void release() {
    {
      std::lock_guard g(m);
      held = false;
    }
    cv.notify_all();
  }
  bool someoneWaits() {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(5), [&] { return waiting > 0; });
  }
  void pass() {
    std::unique_lock lock(m);
    ++waiting;
    cv.notify_all();
    cv.wait(lock, [&] { return !held; });
    --waiting;
  }
};

class GatedLobby final : public server::LobbyDirectory {
 public:
  explicit GatedLobby(std::shared_ptr<LobbyGate> gate) : gate_(std::move(gate)) {}
  std::optional<std::string> publish(const server::LobbyListing& l) override {
    gate_->pass();
    return inner_->publish(l);
  }
  std::optional<server::LobbyListing> claimRandom(const wire::Properties& expected, std::uint8_t max) override {
    gate_->pass();
    return inner_->claimRandom(expected, max);
  }
  std::optional<std::string> nodeOf(const std::string& room) override { return inner_->nodeOf(room); }
  void setProperties(const std::string& room, const wire::Properties& p) override { inner_->setProperties(room, p); }
  void joined(const std::string& room) override { inner_->joined(room); }
  void left(const std::string& room) override { inner_->left(room); }
  void remove(const std::string& room) override { inner_->remove(room); }
  void startNode(const std::string& node) override { inner_->startNode(node); }

 private:
  std::shared_ptr<LobbyGate> gate_;
  std::unique_ptr<server::LobbyDirectory> inner_ = server::makeInProcessLobby();
};

// A room host behind a lobby that answers late: the players of one room and the gate.
struct SlowLobbyHost {
  std::shared_ptr<LobbyGate> gate = std::make_shared<LobbyGate>();
  server::TokenSigner signer{server::SecretKey{7}};
  server::RoomService service{"127.0.0.1", 0, signer,     server::EnetLimits{},
                              1,           0, 256 * 1024, std::make_unique<GatedLobby>(gate)};
  // Released before the service stops, or its lobby worker would wait at the gate for ever.
  struct Releaser {
    LobbyGate& gate;
    ~Releaser() { gate.release(); }
  } releaser{*gate};
  SlowLobbyHost() { service.start(); }
  std::unique_ptr<RoomConn> player(const std::string& id) {
    auto c = std::make_unique<RoomConn>(service.port());
    EXPECT_EQ(c->auth(id, signer.issue(server::TokenKind::Room, id, 600)), id);
    return c;
  }
  static void send(RoomConn& c, wire::RoomOp op, const std::string& name = "", wire::Properties props = {}) {
    wire::RoomMessage m;
    m.op = op;
    m.name = name;
    m.maxPlayers = 2;
    m.properties = std::move(props);
    if (op == wire::RoomOp::CreateRoom) m.lobbyKeys = {"tbl"};
    c.send(m);
  }
  // A room of two relays both ways while the lobby keeps another request waiting.
  static void relaysBothWays(RoomConn& a, RoomConn& b) {
    for (auto [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
      wire::RoomMessage e;
      e.op = wire::RoomOp::RaiseEvent;
      e.code = 9;
      e.value = Value(std::int32_t(1));
      from->send(e);
      EXPECT_TRUE(to->waitOp(wire::RoomOp::Event));
    }
  }
};

using wire::RoomOp;

// On PostgreSQL a random join or a new listing is a round trip, once made on the host's thread:
// every other room on the host waited for it, seconds under a flood. It waits on its own now,
// and what it found is checked again once it answers, the room having perhaps filled or gone.
TEST(RoomHosts, ARandomJoinWaitingForTheLobbyHoldsUpNoOtherRoom) {
  struct Case {
    const char* name;
    std::function<void(SlowLobbyHost&, RoomConn& owner, RoomConn& other)> meanwhile;
    bool joins;
    int moreRequests = 0;  // sent by the joiner while it waits
  } cases[] = {
      {"the room still waits", [](SlowLobbyHost&, RoomConn&, RoomConn&) {}, true},
      {"the joiner sends on", [](SlowLobbyHost&, RoomConn&, RoomConn&) {}, true, 40},
      {"its owner left",
       [](SlowLobbyHost& h, RoomConn& owner, RoomConn&) {
         h.send(owner, RoomOp::LeaveRoom);
         EXPECT_TRUE(owner.waitOp(RoomOp::LeftRoom));
       },
       false},
      {"another joined it by name",
       [](SlowLobbyHost& h, RoomConn&, RoomConn& other) {
         h.send(other, RoomOp::JoinRoom, "table-5");
         EXPECT_TRUE(other.waitOp(RoomOp::JoinedRoom));
       },
       false},
      {"it moved to another table",
       [](SlowLobbyHost& h, RoomConn& owner, RoomConn&) {
         h.send(owner, RoomOp::SetProperties, "", {{"tbl", Value(std::int32_t(6))}});
         EXPECT_TRUE(owner.waitOp(RoomOp::PropertiesChanged));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SlowLobbyHost h;
    auto a = h.player("A"), b = h.player("B"), owner = h.player("OWNER"), joiner = h.player("JOINER"),
         other = h.player("OTHER");
    h.send(*a, RoomOp::JoinOrCreate, "a-and-b");
    ASSERT_TRUE(a->waitOp(RoomOp::JoinedRoom));
    h.send(*b, RoomOp::JoinOrCreate, "a-and-b");
    ASSERT_TRUE(b->waitOp(RoomOp::JoinedRoom));
    const wire::Properties table{{"tbl", Value(std::int32_t(5))}};
    h.send(*owner, RoomOp::CreateRoom, "table-5", table);
    ASSERT_TRUE(owner->waitOp(RoomOp::JoinedRoom));

    h.gate->hold();
    h.send(*joiner, RoomOp::JoinRandom, "", table);
    h.send(*joiner, RoomOp::JoinLobby);  // answered only after the join: one request at a time
    for (int i = 0; i < c.moreRequests; ++i) h.send(*joiner, RoomOp::JoinLobby);
    ASSERT_TRUE(h.gate->someoneWaits());
    SlowLobbyHost::relaysBothWays(*a, *b);
    c.meanwhile(h, *owner, *other);
    EXPECT_FALSE(joiner->waitOp(RoomOp::JoinedLobby, std::chrono::milliseconds(20)));
    h.gate->release();

    auto answer = joiner->waitFor([](const auto& v) {
      return v[0] == std::uint8_t(RoomOp::JoinedRoom) || v[0] == std::uint8_t(RoomOp::JoinRandomFailed);
    });
    ASSERT_TRUE(answer);
    ASSERT_EQ((*answer)[0], std::uint8_t(c.joins ? RoomOp::JoinedRoom : RoomOp::JoinRandomFailed));
    EXPECT_TRUE(joiner->waitOp(RoomOp::JoinedLobby));
    if (c.moreRequests) {
      // What waits behind the join is bounded; the rest is refused, not kept.
      joiner->pump(std::chrono::milliseconds(100));
      const auto kept = std::count_if(joiner->inbox().begin(), joiner->inbox().end(),
                                      [](const auto& v) { return v[0] == std::uint8_t(RoomOp::JoinedLobby); });
      EXPECT_EQ(kept + 1, 32);
      EXPECT_TRUE(joiner->waitFor([](const auto& v) {
        auto m = wire::decodeRoom(v.data(), v.size());
        return m && m->op == RoomOp::OperationFailed && m->text == "Busy";
      }));
    }
    if (c.joins) {
      auto joined = wire::decodeRoom(answer->data(), answer->size());
      ASSERT_EQ(joined->players.size(), 2u);
      EXPECT_EQ(joined->players[0].name, "OWNER");
    }
    // The owner's room saw the joiner enter only when it was let in: never as a third, never
    // into a room that had moved on.
    owner->pump(std::chrono::milliseconds(50));
    const auto joinerEntered = std::count_if(owner->inbox().begin(), owner->inbox().end(), [](const auto& v) {
      auto m = wire::decodeRoom(v.data(), v.size());
      return m && m->op == RoomOp::PlayerEntered && m->name == "JOINER";
    });
    EXPECT_EQ(joinerEntered, c.joins ? 1 : 0);
    SlowLobbyHost::relaysBothWays(*a, *b);
  }
}

// A room is taken by name once the lobby has listed it. Whoever asks for the name while the
// listing is out waits for it: a friend's challenge, both asking at once, still meets, and if the
// creator goes meanwhile the next one opens the room itself.
TEST(RoomHosts, ARoomWaitingForItsListingIsJoinedOnceListed) {
  for (bool creatorLeaves : {false, true}) {
    SCOPED_TRACE(creatorLeaves ? "the creator leaves meanwhile" : "both stay");
    SlowLobbyHost h;
    auto a = h.player("A"), b = h.player("B"), first = h.player("FIRST"), second = h.player("SECOND");
    h.send(*a, RoomOp::JoinOrCreate, "a-and-b");
    ASSERT_TRUE(a->waitOp(RoomOp::JoinedRoom));
    h.send(*b, RoomOp::JoinOrCreate, "a-and-b");
    ASSERT_TRUE(b->waitOp(RoomOp::JoinedRoom));

    h.gate->hold();
    h.send(*first, RoomOp::JoinOrCreate, "challenge");
    ASSERT_TRUE(h.gate->someoneWaits());
    h.send(*second, RoomOp::JoinOrCreate, "challenge");
    SlowLobbyHost::relaysBothWays(*a, *b);
    if (creatorLeaves) first->disconnect();
    EXPECT_FALSE(second->waitOp(RoomOp::JoinedRoom, std::chrono::milliseconds(20)));
    h.gate->release();

    if (!creatorLeaves) {
      EXPECT_TRUE(first->waitOp(RoomOp::CreatedRoom));
      ASSERT_TRUE(first->waitOp(RoomOp::JoinedRoom));
    } else {
      EXPECT_TRUE(second->waitOp(RoomOp::CreatedRoom)) << "the room went with its creator";
    }
    auto joined = second->waitOp(RoomOp::JoinedRoom);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->name, "challenge");
    EXPECT_EQ(joined->players.size(), creatorLeaves ? 1u : 2u);
    EXPECT_EQ(h.service.stats().rooms, 2u);
  }
}

}  // namespace
}  // namespace rl::test
