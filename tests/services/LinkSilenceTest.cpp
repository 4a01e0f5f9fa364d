#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "DatagramProxy.h"
#include "TestDaemon.h"
#include "platform/services/EnetLink.h"
#include "platform/services/RoomClient.h"
#include "server/room/RoomService.h"

namespace rl::services::detail {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A bare ENet host on loopback standing in for the daemon's room or chat port.
struct Service {
  Service() {
    enet_initialize();
    ENetAddress a{};
    enet_address_set_host(&a, "127.0.0.1");
    a.port = 0;
    host = enet_host_create(&a, 4, 1, 0, 0);
    ENetAddress bound{};
    if (host) enet_socket_get_address(host->socket, &bound);
    port = bound.port;
  }
  ~Service() {
    if (host) enet_host_destroy(host);
  }
  // Services once, keeping the newest peer and counting what arrived.
  void serve() {
    ENetEvent ev;
    while (enet_host_service(host, &ev, 0) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) peer = ev.peer;
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        ++received;
        enet_packet_destroy(ev.packet);
      }
    }
    enet_host_flush(host);
  }
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  std::uint16_t port = 0;
  int received = 0;
};

// A process frozen right after the daemon acknowledged its last packet (a phone app switched
// away) reads that acknowledgement late and takes the freeze for a round trip, and ENet's resend
// waits grow from it. The link must still give a daemon that dropped it meanwhile up within the
// silence limit of waking, and keep a live one. (The freeze is shorter than the limit: one past
// it is given up on waking, the daemon having given the link up too.)
TEST(EnetLinkSilence, AFrozenLinkGivesUpOnADaemonThatDroppedItAndKeepsALiveOne) {
  struct Case {
    const char* name;
    bool daemonDropsIt;
  };
  for (const Case& c : {Case{"dropped while frozen", true}, Case{"daemon alive", false}}) {
    SCOPED_TRACE(c.name);
    Service service;
    ASSERT_NE(service.host, nullptr);
    std::optional<std::string> lost;
    EnetLink link({[] {}, [](const std::uint8_t*, std::size_t) {}, [&](const std::string& why) { lost = why; }});
    link.setSilenceLimit(1500);
    link.connect("127.0.0.1", service.port);
    for (auto until = Clock::now() + 5s; !(link.connected() && service.peer) && Clock::now() < until;) {
      link.poll();
      service.serve();
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(link.connected());
    link.send({1, 2, 3});
    link.flush();
    for (auto until = Clock::now() + 5s; service.received == 0 && Clock::now() < until;) {
      service.serve();
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(service.received, 1);  // acknowledged, the acknowledgement waiting in the link's socket
    // The daemon forgets the link without a word reaching it, as when its notice is lost.
    if (c.daemonDropsIt) enet_peer_reset(service.peer);
    for (auto until = Clock::now() + 1s; Clock::now() < until;) {
      if (!c.daemonDropsIt) service.serve();
      std::this_thread::sleep_for(5ms);
    }
    const auto woken = Clock::now();
    while (!lost && Clock::now() - woken < (c.daemonDropsIt ? 10s : 3s)) {
      link.poll();
      if (!c.daemonDropsIt) service.serve();
      std::this_thread::sleep_for(5ms);
    }
    if (c.daemonDropsIt) {
      ASSERT_TRUE(lost.has_value()) << "still connected 10 s after waking";
      EXPECT_EQ(*lost, "ConnectionLost");
      EXPECT_LT(Clock::now() - woken, 5s);  // a hang bound: with the waits unbounded ENet took about 30 s
    } else {
      EXPECT_FALSE(lost.has_value()) << *lost;
      EXPECT_TRUE(link.connected());
    }
  }
}

// The game's room client through a proxy to a daemon whose links fall silent after kSilence, one
// client for each round trip of the table, all at once.
class LinkSilenceThroughAProxy : public ::testing::Test {
 protected:
  static constexpr auto kSilence = 2s;
  struct Client {
    std::chrono::milliseconds rtt;
    std::unique_ptr<testing::DatagramProxy> proxy;
    std::unique_ptr<RoomClient> room;
    std::optional<Clock::time_point> lostAt, joinedAt;
    int masters = 0;
  };

  void SetUp() override {
    tmp = std::filesystem::temp_directory_path() / ("rackline-silence-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(tmp);
    d = std::make_unique<test::TestDaemon>("sqlite:" + (tmp / "store.db").string(), [](server::Settings& s) {
      s.linkSilenceSeconds = static_cast<int>(kSilence.count());
    });
  }
  void TearDown() override {
    clients.clear();
    d.reset();
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
  }

  // One client per round trip, each in a room of its own; the daemon counts their connections.
  void connectAll(std::initializer_list<std::chrono::milliseconds> rtts) {
    int n = 0;
    for (auto rtt : rtts) {
      auto c = std::make_unique<Client>();
      c->rtt = rtt;
      c->proxy = std::make_unique<testing::DatagramProxy>(d->daemon().roomPort(), 11 + n);
      c->proxy->setRoundTrip(rtt);
      Client* me = c.get();
      RoomCallbacks cb;
      cb.connectedToMaster = [me] { ++me->masters; };
      cb.joinedRoom = [me] { me->joinedAt = Clock::now(); };
      cb.disconnected = [me](const std::string&) { me->lostAt = Clock::now(); };
      c->room = std::make_unique<RoomClient>(cb);
      c->room->setLinkSilence(static_cast<std::uint32_t>(std::chrono::milliseconds(kSilence).count()));
      auto [id, ticket] = d->guest("silence-" + std::to_string(n++));
      c->room->connect("127.0.0.1", c->proxy->port(), id, d->roomToken(ticket), "1.0");
      clients.push_back(std::move(c));
    }
    ASSERT_TRUE(pumpUntil([&] { return allOf([](Client& c) { return c.masters == 1; }); }, 10s));
    for (auto& c : clients) c->room->createRoom("", RoomOptions{});
    ASSERT_TRUE(pumpUntil([&] { return allOf([](Client& c) { return c.joinedAt.has_value(); }); }, 10s));
    ASSERT_TRUE(pumpUntil([&] { return players() == clients.size(); }, 10s));
  }
  template <typename Pred>
  bool allOf(Pred p) {
    for (auto& c : clients)
      if (!p(*c)) return false;
    return true;
  }
  std::size_t players() { return d->daemon().rooms().stats().players; }
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    for (auto until = Clock::now() + timeout; !done();) {
      if (Clock::now() > until) return false;
      for (auto& c : clients) c->room->poll();
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }
  void outage(bool on) {
    for (auto& c : clients) c->proxy->setOutage(on);
  }

  std::filesystem::path tmp;
  std::unique_ptr<test::TestDaemon> d;
  std::vector<std::unique_ptr<Client>> clients;
};

// Silence shorter than the limit, on a near and a far link: once the network is back both ends
// carry on, and neither gives the link up later on a resend that had been put off.
TEST_F(LinkSilenceThroughAProxy, ASilenceBelowTheLimitIsRiddenOutOnAnyRoundTrip) {
  connectAll({20ms, 200ms});
  outage(true);
  pumpUntil([] { return false; }, kSilence / 2);
  outage(false);
  // Past the limit counted from the silence's start, with every resend put off then long due.
  pumpUntil([&] { return !allOf([](Client& c) { return !c.lostAt; }); }, kSilence + 500ms);
  EXPECT_EQ(players(), clients.size()) << "the daemon let a link go";
  for (auto& c : clients) {
    SCOPED_TRACE(std::to_string(c->rtt.count()) + " ms");
    EXPECT_FALSE(c->lostAt) << "the client gave its link up";
    c->room->leaveRoom(false);  // carries on: the daemon answers
  }
  EXPECT_TRUE(pumpUntil([&] { return allOf([](Client& c) { return c.masters == 2; }); }, 5s));
}

// Silence that lasts: both ends give the link up at the limit, on a near link as on a far one,
// and not sooner than the limit less a ping interval (an idle link's last answer may be that old)
// and a round trip.
TEST_F(LinkSilenceThroughAProxy, ASilenceAtTheLimitIsGivenUpOnBothEndsWhateverTheRoundTrip) {
  connectAll({20ms, 200ms});
  const auto start = Clock::now();
  outage(true);
  std::optional<Clock::time_point> daemonLetGo;
  // A hang bound: counting resends, ENet took 6 to 50 s here.
  pumpUntil(
      [&] {
        if (!daemonLetGo && players() == 0) daemonLetGo = Clock::now();
        return daemonLetGo && allOf([](Client& c) { return c.lostAt.has_value(); });
      },
      kSilence + 3s);
  ASSERT_TRUE(daemonLetGo) << players() << " links still held by the daemon";
  for (auto& c : clients) {
    SCOPED_TRACE(std::to_string(c->rtt.count()) + " ms");
    ASSERT_TRUE(c->lostAt) << "the client still holds its link";
    EXPECT_GE(*c->lostAt - start, kSilence - 500ms - c->rtt);
    std::printf(
        "%lld ms link: the client gave up after %lld ms\n", static_cast<long long>(c->rtt.count()),
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(*c->lostAt - start).count()));
  }
  EXPECT_GE(*daemonLetGo - start, kSilence - 500ms - 200ms);
  std::printf(
      "the daemon let both go after %lld ms\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(*daemonLetGo - start).count()));
}

}  // namespace
}  // namespace rl::services::detail
