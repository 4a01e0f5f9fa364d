#pragma once
// A load generator thread's own ENet host, with socket buffers large enough that a burst from
// thousands of clients is not dropped at the socket before ENet sees it.

#include <enet/enet.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace rl::bench {

inline ENetHost* openLoadHost(std::size_t peers) {
  ENetHost* h = enet_host_create(nullptr, std::min<std::size_t>(4095, peers), 1, 0, 0);
  if (!h) throw std::runtime_error("client host");
  enet_socket_set_option(h->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
  enet_socket_set_option(h->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
  return h;
}

// Drops every client's connection at once (each has a `peer`) and destroys the host.
template <class Clients>
void closeLoadHost(ENetHost* h, Clients& clients) {
  for (auto& c : clients)
    if (c.peer) enet_peer_disconnect_now(c.peer, 0);
  enet_host_flush(h);
  enet_host_destroy(h);
}

inline void sendReliable(ENetPeer* p, std::uint8_t channel, const std::vector<std::uint8_t>& bytes) {
  ENetPacket* pk = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  if (enet_peer_send(p, channel, pk) != 0) enet_packet_destroy(pk);
}

}  // namespace rl::bench
