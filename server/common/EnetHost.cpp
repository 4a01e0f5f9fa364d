#include "server/common/EnetHost.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "platform/services/wire/Codec.h"
#include "platform/services/wire/LinkSilence.h"

namespace rl::server {

namespace {
// The services hand their loop the host alone; the link silence each host was made with waits here.
std::mutex silenceMutex;
std::map<const ENetHost*, std::uint32_t> silenceOfHost;

std::uint32_t linkSilenceOf(const ENetHost* host) {
  std::lock_guard lock(silenceMutex);
  auto it = silenceOfHost.find(host);
  return it == silenceOfHost.end() ? wire::kLinkSilenceMs : it->second;
}
}  // namespace

ENetHost* createServiceHost(const std::string& service, const std::string& bindAddress, std::uint16_t port,
                            const EnetLimits& limits, std::uint16_t& boundPort) {
  static std::once_flag once;
  std::call_once(once, [] {
    if (enet_initialize() != 0) throw std::runtime_error("enet failed to initialise");
  });
  ENetAddress addr{};
  if (enet_address_set_host_ip(&addr, bindAddress.c_str()) != 0)
    throw std::runtime_error(service + ": bad bind address " + bindAddress);
  addr.port = port;
  ENetHost* host = enet_host_create(&addr, limits.maxPeers, 1, 0, 0);
  if (!host) throw std::runtime_error(service + ": cannot bind port " + std::to_string(port));
  // ENet would otherwise reassemble packets of up to 32 MB before the decoder could refuse them.
  host->maximumPacketSize = wire::kMaxPacket;
  host->maximumWaitingData = std::max(limits.heldBytes, wire::kMaxPacket);
  host->duplicatePeers = limits.peersPerAddress + AddressCount::kRefusing;
  // ENet asks for 256 KiB, a few hundred datagrams: a burst of connects or a few thousand streaming
  // peers overflow it, and every lost datagram costs a retransmission. The kernel caps what it grants.
  enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
  enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
  ENetAddress bound{};
  enet_socket_get_address(host->socket, &bound);
  boundPort = bound.port;
  {
    std::lock_guard lock(silenceMutex);
    silenceOfHost[host] = limits.linkSilenceMs;  // a later host at the same address replaces it
  }
  return host;
}

void serviceLoop(ENetHost* host, const std::atomic<bool>& running, const PeerEvents& events) {
  auto lastSweep = std::chrono::steady_clock::now(), lastPace = lastSweep;
  const std::uint32_t silenceMs = linkSilenceOf(host);
  while (running) {
    ENetEvent ev;
    int rc = enet_host_service(host, &ev, 5);
    while (rc > 0) {
      switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT:
          wire::applyLinkSilence(ev.peer, silenceMs);
          events.connected(ev.peer);
          break;
        case ENET_EVENT_TYPE_RECEIVE:
          events.received(ev.peer, ev.packet->data, ev.packet->dataLength);
          enet_packet_destroy(ev.packet);
          break;
        case ENET_EVENT_TYPE_DISCONNECT:
          events.disconnected(ev.peer);
          break;
        case ENET_EVENT_TYPE_NONE:
          break;
      }
      rc = enet_host_check_events(host, &ev);
    }
    auto now = std::chrono::steady_clock::now();
    // Another scan of every peer, so not on every pass: well within the shortest resend wait,
    // a doubled wait is capped again before it could fall due.
    if (now - lastPace >= std::chrono::milliseconds(20)) {
      lastPace = now;
      wire::paceResends(host);
    }
    if (now - lastSweep > std::chrono::seconds(1)) {
      lastSweep = now;
      if (events.everySecond) events.everySecond(now);
    }
    if (events.afterEachService) events.afterEachService();
  }
}

}  // namespace rl::server
