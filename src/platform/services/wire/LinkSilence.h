#pragma once
// When a link is given up, the same on the daemon's hosts and the game's links. Header-only: only
// the ENet code of each side includes it, and it links nothing.
//
// ENet alone counts resends: a packet is given up once its wait, doubled on each resend from the
// round-trip estimate, reaches timeoutLimit times the first, so a good link is dropped sooner
// than a poor one, and a late resend finds the peer gone seconds after the network came back.
// Here timeoutMinimum = timeoutMaximum = the silence: a peer is dropped once a packet sent to it
// has waited that long for any acknowledgement, whatever its round trip. And the resend waits
// are held to under half a second, so the check runs that often and a peer whose network comes
// back is heard from again at once.

#include <enet/enet.h>

#include <algorithm>
#include <cstdint>

namespace rl::wire {

// Both ends' default (the daemon's link_silence_seconds). A phone's cell handover or a short
// tunnel stays below it; a player who is gone is known within it.
inline constexpr std::uint32_t kLinkSilenceMs = 10000;
// A doubled resend wait is cut back to the round-trip estimate's (RTT + 4 variances), held
// between these: never over half a second, so a link back from a silence is heard within that
// and a round trip; never under a fifth, so a near link in an outage resends five times a
// second, not fifty. Links over half a second away resend early after a loss: the price of it.
inline constexpr std::uint32_t kResendWaitCeilingMs = 500;
inline constexpr std::uint32_t kResendWaitFloorMs = 200;

// With the minimum at the maximum ENet's count of resends (the limit, 0: its default) decides nothing.
inline void applyLinkSilence(ENetPeer* peer, std::uint32_t silenceMs) {
  enet_peer_timeout(peer, 0, silenceMs, silenceMs);
}

// Caps the resend waits ENet doubled. Called between services, well within the shortest wait of
// a resend: ENet doubles a wait only when it resends, and marks the peer (earliestTimeout) when
// it does, so peers that lost nothing cost one test.
inline void paceResends(ENetPeer* peer) {
  if (peer->earliestTimeout == 0 || enet_list_empty(&peer->sentReliableCommands)) return;
  const std::uint32_t cap =
      std::clamp(peer->roundTripTime + 4 * peer->roundTripTimeVariance, kResendWaitFloorMs, kResendWaitCeilingMs);
  for (ENetListIterator it = enet_list_begin(&peer->sentReliableCommands);
       it != enet_list_end(&peer->sentReliableCommands); it = enet_list_next(it)) {
    auto* command = reinterpret_cast<ENetOutgoingCommand*>(it);
    command->roundTripTimeout = std::min(command->roundTripTimeout, cap);
  }
  // ENet's next check is due by the oldest packet sent.
  auto* front = reinterpret_cast<ENetOutgoingCommand*>(enet_list_front(&peer->sentReliableCommands));
  peer->nextTimeout = front->sentTime + front->roundTripTimeout;
}

inline void paceResends(ENetHost* host) {
  for (std::size_t i = 0; i < host->peerCount; ++i)
    if (host->peers[i].state != ENET_PEER_STATE_DISCONNECTED) paceResends(&host->peers[i]);
}

}  // namespace rl::wire
