#pragma once
// What the two ENet services share: binding a host with the packet caps, the service loop, and
// letting go of connections that never authenticate.

#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace rl::server {

// Binds a host on bindAddress:port (0: any free port) for `service` (named in errors); the port
// actually bound is stored in boundPort. Throws when it cannot.
ENetHost* createServiceHost(const std::string& service, const std::string& bindAddress, std::uint16_t port,
                            std::size_t maxPeers, std::uint16_t& boundPort);

struct PeerEvents {
  std::function<void(ENetPeer*)> connected;
  std::function<void(ENetPeer*, const std::uint8_t*, std::size_t)> received;
  std::function<void(ENetPeer*)> disconnected;
  std::function<void(std::chrono::steady_clock::time_point)> everySecond;
  std::function<void()> afterEachService;
};

// The one thread a service runs on: started with its body, stopped by clearing `running` and
// joining. The owner stops it before its own members go.
class ServiceThread {
 public:
  ~ServiceThread() { stop(); }
  void start(std::function<void()> body) {
    running_ = true;
    thread_ = std::thread(std::move(body));
  }
  void stop() {
    if (!thread_.joinable()) return;
    running_ = false;
    thread_.join();
  }
  const std::atomic<bool>& running() const { return running_; }

 private:
  std::thread thread_;
  std::atomic<bool> running_{false};
};

// Services the host until running turns false, in 5 ms waits.
void serviceLoop(ENetHost* host, const std::atomic<bool>& running, const PeerEvents& events);

// A connection that has not authenticated within 10 s, or was refused 2 s ago, only holds a
// slot. A refused client is left those 2 s to close itself: disconnecting at once can overtake
// the refusal, and ENet then discards the undelivered reason on the client's side.
template <typename PeerMap>
void dropUnauthenticated(PeerMap& peers, std::chrono::steady_clock::time_point now) {
  constexpr auto kAuthDeadline = std::chrono::seconds(10);
  constexpr auto kRefusedGrace = std::chrono::seconds(2);
  for (auto& [peer, p] : peers)
    if (!p->authed && (now - p->connectedAt > kAuthDeadline || (p->refusedAt && now - *p->refusedAt > kRefusedGrace)))
      enet_peer_disconnect(peer, 0);
}

}  // namespace rl::server
