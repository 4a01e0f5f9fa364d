#pragma once
// Bytes sent to each connection of one ENet host and not yet acknowledged, so a connection that
// stops reading cannot make the daemon hold everything sent to it: past the cap it is dropped.

#include <enet/enet.h>
#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rl::server {

class PeerSendQueue {
 public:
  // ENet disconnect data a peer dropped for it receives, on rooms and chat alike.
  static constexpr std::uint32_t kDisconnectQueueFull = 1;

  // One counter per peer slot of `host`; the host must be destroyed before this (packets in
  // flight point into it).
  PeerSendQueue(const ENetHost* host, std::size_t capBytes);
  PeerSendQueue(const PeerSendQueue&) = delete;
  PeerSendQueue& operator=(const PeerSendQueue&) = delete;

  // A new connection took `peer`'s slot.
  void connected(const ENetPeer* peer);
  // Sends `bytes` reliably on `channel`, counted until ENet frees the packet (acknowledged, or the
  // peer reset). False when the peer is already due to be dropped or ENet refused the packet.
  bool send(ENetPeer* peer, std::uint8_t channel, const std::vector<std::uint8_t>& bytes);
  std::size_t queued(const ENetPeer* peer) const;
  std::size_t cap() const { return cap_; }

  // Drops every peer that went past the cap, once the caller is no longer walking its peers
  // (after a service call): a warning, ENet disconnect data kDisconnectQueueFull, then `gone`
  // forgets it (disconnect_now raises no event). What `gone` sends may push others over the cap;
  // they go in the same call. Returns how many went.
  template <typename PeerMap, typename Gone>
  std::size_t dropOverfull(const char* service, PeerMap& peers, Gone gone) {
    std::size_t dropped = 0;
    while (!overfull_.empty()) {
      ENetPeer* peer = overfull_.back();
      overfull_.pop_back();
      // A slot that a new connection took since is not the peer that went over.
      if (!slot(peer).overfull) continue;
      auto it = peers.find(peer);
      if (it == peers.end()) continue;
      spdlog::warn("{}: {} dropped: more than {} bytes waiting for it", service,
                   it->second->authed ? it->second->accountId : "a peer", cap_);
      enet_peer_disconnect_now(peer, kDisconnectQueueFull);
      gone(peer);
      ++dropped;
    }
    return dropped;
  }

 private:
  struct Slot {
    std::size_t queued = 0;
    bool overfull = false;
  };
  Slot& slot(const ENetPeer* peer) { return slots_[static_cast<std::size_t>(peer - peer->host->peers)]; }
  const Slot& slot(const ENetPeer* peer) const { return slots_[static_cast<std::size_t>(peer - peer->host->peers)]; }

  const std::size_t cap_;
  std::vector<Slot> slots_;  // never resized
  std::vector<ENetPeer*> overfull_;
};

}  // namespace rl::server
