#pragma once
// What the two ENet services share: binding a host with the packet caps, the service loop, and
// letting go of connections that never authenticate.

#include <enet/enet.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/services/wire/LinkSilence.h"

namespace rl::server {

struct EnetLimits {
  std::size_t maxPeers = 4000;
  std::size_t peersPerAddress = 16;
  int messagesPerSecond = 5;                           // chat: channel and private messages one connection sends
  int deliveriesPerSecond = 500;                       // chat: copies its channel messages fan out to
  std::size_t authsPerPass = 64;                       // rooms: authentications answered per service pass, oldest first
  std::size_t heldBytes = 256 * 1024;                  // one connection's packets held behind a lost one, at most
  std::size_t chatQueueBytes = 256 * 1024;             // chat: bytes sent to one connection and not yet acknowledged
  int statusChangesPerSecond = 2;                      // chat: SetStatus one connection sends
  int friendRequestsPerSecond = 2;                     // chat: AddFriends and RemoveFriends one connection sends
  std::size_t watchedPerConnection = 1024;             // chat: friends one connection watches at once
  std::uint32_t linkSilenceMs = wire::kLinkSilenceMs;  // a connection heard from for none of this is gone
};

// ENet holds a connection's packets that arrive after a lost one until it is resent, and once it
// holds the host's maximumWaitingData it refuses every packet, the resent one too: nothing more
// gets through and the connection can only time out.
inline bool heldPastCap(const ENetPeer* p) { return p->totalWaitingData >= p->host->maximumWaitingData; }

// Connections per client address, so one address cannot take every slot. Past the cap a
// connection is answered with a refusal it can show; past cap + kRefusing ENet itself ignores
// the attempt, so refused connections waiting out their grace cannot pile up either.
// ENet 1.3's addresses are IPv4 only (ENetAddress holds one 32-bit host), so a source is one
// whole address; an IPv6 source would be its /64, as on the HTTP side.
class AddressCount {
 public:
  static constexpr std::size_t kRefusing = 4;
  explicit AddressCount(std::size_t cap) : cap_(cap) {}
  bool add(const ENetPeer* p) { return ++n_[p->address.host] <= cap_; }  // false: refuse it
  void remove(const ENetPeer* p) {
    auto it = n_.find(p->address.host);
    if (it != n_.end() && --it->second == 0) n_.erase(it);
  }
  std::size_t of(const ENetPeer* p) const {  // connections from p's source, p's own included
    auto it = n_.find(p->address.host);
    return it == n_.end() ? 0 : it->second;
  }

 private:
  std::size_t cap_;
  std::map<enet_uint32, std::size_t> n_;
};

// Binds a host on bindAddress:port (0: any free port) for `service` (named in errors); the port
// actually bound is stored in boundPort. Throws when it cannot.
ENetHost* createServiceHost(const std::string& service, const std::string& bindAddress, std::uint16_t port,
                            const EnetLimits& limits, std::uint16_t& boundPort);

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

// Services the host until running turns false, in 5 ms waits. Its connections are given up after
// the link silence the host was created with (LinkSilence.h).
void serviceLoop(ENetHost* host, const std::atomic<bool>& running, const PeerEvents& events);

// A connection that has not authenticated within 10 s, or was refused 2 s ago, only holds a
// slot. A refused client is left those 2 s to close itself: disconnecting at once can overtake
// the refusal, and ENet then discards the undelivered reason on the client's side.
// Lets go of the connections that are held past the cap (heldPastCap) at once, so their players
// and rooms hear of it now. `gone` forgets each one: disconnect_now raises no event.
constexpr std::uint32_t kDisconnectStalled = 2;
template <typename PeerMap, typename Gone>
void dropStalled(const char* service, PeerMap& peers, Gone gone) {
  std::vector<ENetPeer*> stalled;
  for (auto& [peer, p] : peers)
    if (heldPastCap(peer)) stalled.push_back(peer);
  for (ENetPeer* peer : stalled) {
    auto it = peers.find(peer);
    if (it == peers.end()) continue;  // gone with an earlier one
    spdlog::warn("{}: {} dropped: {} bytes held behind a lost packet", service,
                 it->second->authed ? it->second->accountId : "a peer", peer->totalWaitingData);
    enet_peer_disconnect_now(peer, kDisconnectStalled);
    gone(peer);
  }
}

// Which connections go first when a newcomer needs room: those that never authenticated, then
// authenticated ones doing nothing that others wait on, and a player in a room only when no
// other connection of a busier source is left. `since` orders each kind, oldest first.
enum class Standing : std::uint8_t { Unauthenticated, Idle, Playing };
struct PeerStanding {
  Standing standing;
  std::chrono::steady_clock::time_point since;
};
constexpr std::uint32_t kDisconnectEvicted = 3;

// Keeps room for new sources once a host is near max_peers (its last 1/32 of slots, at least one):
// a few sources holding many connections each could otherwise take every slot while each stays
// within peers_per_address. Called once the newcomer is counted in `peers` and `perAddress`.
// Evicts one connection of the busiest source busier than the newcomer's (by `standing`, above);
// with none, a newcomer whose source already holds others is let go instead, and one from a new
// source is kept (a crowd of single players fills the host as before). `gone` forgets whoever
// went (disconnect_now raises no event). Returns false when that was the newcomer.
template <typename PeerMap, typename StandingOf, typename Gone>
bool makeRoomForNewSources(const char* service, ENetPeer* newcomer, PeerMap& peers, const AddressCount& perAddress,
                           StandingOf standingOf, Gone gone) {
  ENetHost* host = newcomer->host;
  const std::size_t reserve = std::max<std::size_t>(1, host->peerCount / 32);
  // Slots ENet holds, connecting and disconnecting ones too: they are what a newcomer needs.
  std::size_t held = 0;
  for (std::size_t i = 0; i < host->peerCount; ++i) held += host->peers[i].state != ENET_PEER_STATE_DISCONNECTED;
  if (held + reserve <= host->peerCount) return true;
  const std::size_t mine = perAddress.of(newcomer);
  ENetPeer* victim = nullptr;
  std::tuple<bool, std::size_t, Standing, std::chrono::steady_clock::time_point> best;
  for (auto& [peer, p] : peers) {
    const std::size_t theirs = perAddress.of(peer);
    if (peer == newcomer || theirs <= mine) continue;
    const PeerStanding s = standingOf(*p);
    // Players last, then the busiest source first, then by standing and age.
    std::tuple<bool, std::size_t, Standing, std::chrono::steady_clock::time_point> key{
        s.standing == Standing::Playing, SIZE_MAX - theirs, s.standing, s.since};
    if (!victim || key < best) {
      victim = peer;
      best = key;
    }
  }
  if (!victim && mine <= 1) return true;
  ENetPeer* going = victim ? victim : newcomer;
  auto it = peers.find(going);
  // An account losing its connection is worth a line; hoarded unauthenticated ones are not.
  if (victim && it != peers.end() && it->second->authed)
    spdlog::warn("{}: {} evicted to make room for a new source", service, it->second->accountId);
  enet_peer_disconnect_now(going, kDisconnectEvicted);
  gone(going);
  return victim != nullptr;
}

template <typename PeerMap>
void dropUnauthenticated(PeerMap& peers, std::chrono::steady_clock::time_point now) {
  constexpr auto kAuthDeadline = std::chrono::seconds(10);
  constexpr auto kRefusedGrace = std::chrono::seconds(2);
  for (auto& [peer, p] : peers)
    if (!p->authed && (now - p->connectedAt > kAuthDeadline || (p->refusedAt && now - *p->refusedAt > kRefusedGrace)))
      enet_peer_disconnect(peer, 0);
}

}  // namespace rl::server
