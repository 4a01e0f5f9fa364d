/*
 * Counts the bytes each peer slot still has inside ENet and marks a slot that goes past the cap.
 * send() adds a packet's length and ENet's free callback, releaseQueued(), subtracts it. A marked
 * slot refuses further sends until connected() clears it for a new connection.
 */
#include "server/common/PeerSendQueue.h"

#include <algorithm>

namespace rl::server {

namespace {
void releaseQueued(ENetPacket* pk) {
  auto* queued = static_cast<std::size_t*>(pk->userData);
  *queued -= std::min(*queued, pk->dataLength);
}
}  // namespace

PeerSendQueue::PeerSendQueue(const ENetHost* host, std::size_t capBytes) : cap_(capBytes), slots_(host->peerCount) {}

void PeerSendQueue::connected(const ENetPeer* peer) { slot(peer).overfull = false; }

std::size_t PeerSendQueue::queued(const ENetPeer* peer) const { return slot(peer).queued; }

bool PeerSendQueue::send(ENetPeer* peer, std::uint8_t channel, const std::vector<std::uint8_t>& bytes) {
  Slot& s = slot(peer);
  if (s.overfull) return false;
  ENetPacket* pk = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  if (!pk) return false;
  if (enet_peer_send(peer, channel, pk) != 0) {
    enet_packet_destroy(pk);
    return false;
  }
  // Set only once ENet has accepted the packet: one destroyed on refusal was never counted, so it
  // must not subtract.
  pk->userData = &s.queued;
  pk->freeCallback = releaseQueued;
  s.queued += pk->dataLength;
  // Dropped after the service call, not now: the caller may be walking the peers it sends to.
  if (s.queued > cap_) {
    s.overfull = true;
    overfull_.push_back(peer);
  }
  return true;
}

}  // namespace rl::server
