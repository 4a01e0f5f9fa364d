#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/services/EnetLink.h"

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
// away) reads that acknowledgement late and takes the freeze for a round trip. Without a limit
// of its own the link then waits out ENet's stretched schedule (about half a minute here) for a
// daemon that dropped it meanwhile; a live daemon must keep it.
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
    link.setSilenceLimit(1000);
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
    for (auto until = Clock::now() + 2s; Clock::now() < until;) {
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
      EXPECT_LT(Clock::now() - woken, 5s);  // a hang bound: ENet alone takes about 30 s here
    } else {
      EXPECT_FALSE(lost.has_value()) << *lost;
      EXPECT_TRUE(link.connected());
    }
  }
}

}  // namespace
}  // namespace rl::services::detail
