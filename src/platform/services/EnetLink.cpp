#include "platform/services/EnetLink.h"

#include <enet/enet.h>
#include <enet/time.h>

#include <random>

#include "platform/services/wire/Codec.h"
#include "platform/services/wire/LinkSilence.h"
#include "platform/services/wire/RoomProtocol.h"

namespace rl::services::detail {

namespace {
ENetHost* H(void* p) { return static_cast<ENetHost*>(p); }
ENetPeer* P(void* p) { return static_cast<ENetPeer*>(p); }
}  // namespace

EnetLink::EnetLink(Handlers h) : h_(std::move(h)), silenceLimitMs_(wire::kLinkSilenceMs) {
  static bool initialised = false;  // single-threaded game: a plain flag does
  if (!initialised) initialised = enet_initialize() == 0;
}

EnetLink::~EnetLink() {
  if (peer_) enet_peer_disconnect_now(P(peer_), 0);
  if (host_) enet_host_destroy(H(host_));
}

void EnetLink::connect(const std::string& host, std::uint16_t port) {
  if (state_ != State::Idle) return;
  if (!host_) {
    host_ = enet_host_create(nullptr, 1, 1, 0, 0);
    if (host_) H(host_)->maximumPacketSize = wire::kMaxPacket;  // nothing we speak is larger
  }
  ENetAddress a{};
  if (!host_ || enet_address_set_host(&a, host.c_str()) != 0) {
    pendingFailure_ = host_ ? "cannot resolve " + host : "cannot create a client host";
    state_ = State::Connecting;
    return;
  }
  a.port = port;
  peer_ = enet_host_connect(H(host_), &a, 1, 0);
  if (!peer_)
    pendingFailure_ = "no free connection slot";
  else
    wire::applyLinkSilence(P(peer_), silenceLimitMs_);
  state_ = State::Connecting;
}

void EnetLink::setSilenceLimit(std::uint32_t ms) { silenceLimitMs_ = ms ? ms : wire::kLinkSilenceMs; }

void EnetLink::send(const std::vector<std::uint8_t>& bytes) {
  if (state_ != State::Connected) return;
  ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  // ENet takes ownership of the packet only when queuing succeeds; otherwise it must be freed
  // here.
  if (enet_peer_send(P(peer_), 0, p) != 0) enet_packet_destroy(p);
}

void EnetLink::flush() {
  if (host_) enet_host_flush(H(host_));
}

bool EnetLink::delivering() const {
  if (state_ != State::Connected || !peer_) return false;
  ENetPeer* p = P(peer_);
  return !enet_list_empty(&p->outgoingCommands) || !enet_list_empty(&p->sentReliableCommands);
}

void EnetLink::drop(const std::string& cause) {
  // State is reset before the handler runs, so the handler may call connect() at once.
  peer_ = nullptr;
  state_ = State::Idle;
  if (h_.disconnected) h_.disconnected(cause);
}

void EnetLink::disconnect(const std::string& cause) {
  if (state_ == State::Connected) {
    closingCause_ = cause;
    state_ = State::Closing;
    enet_peer_disconnect(P(peer_), 0);
  } else if (state_ == State::Connecting) {
    // No handshake has finished, so there is nobody to say goodbye to; the peer is reset and the
    // next poll() reports the cause.
    if (peer_) enet_peer_reset(P(peer_));
    pendingFailure_ = cause;
  }
}

void EnetLink::cut() {
  if (state_ == State::Idle) return;
  if (peer_) enet_peer_disconnect_now(P(peer_), 0);
  peer_ = nullptr;
  // Nothing is sent from here on; poll() reports the loss first thing.
  state_ = State::Connecting;
  pendingFailure_ = "ConnectionLost";
}

void EnetLink::poll() {
  if (!pendingFailure_.empty()) {
    std::string why;
    why.swap(pendingFailure_);
    return drop(why);
  }
  if (!host_ || state_ == State::Idle) return;
  ENetEvent ev;
  // Timeout 0: take what is there, never wait.
  int rc = enet_host_service(H(host_), &ev, 0);
  while (rc > 0) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT:
        state_ = State::Connected;
        heardAt_ = lastPollAt_ = H(host_)->serviceTime;
        lastReceiveSeen_ = ev.peer->lastReceiveTime;
        if (h_.connected) h_.connected();
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        if (h_.received) h_.received(ev.packet->data, ev.packet->dataLength);
        enet_packet_destroy(ev.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT: {
        bool wasConnecting = state_ == State::Connecting;
        std::string cause = state_ == State::Closing               ? closingCause_
                            : wasConnecting                        ? "CannotConnect"
                            : ev.data == wire::kDisconnectReplaced ? wire::kReplacedCause
                                                                   : "ConnectionLost";
        drop(cause);
        return;
      }
      case ENET_EVENT_TYPE_NONE:
        break;
    }
    if (state_ == State::Idle) return;  // a handler disconnected us
    rc = enet_host_check_events(H(host_), &ev);
  }
  if (peer_) wire::paceResends(P(peer_));
  if (fellSilent()) {
    enet_peer_reset(P(peer_));
    drop(state_ == State::Closing ? closingCause_ : "ConnectionLost");
  }
}

// ENet's own check (LinkSilence.h) counts from a packet's first unanswered send, so an idle link
// (its ping half a second after the last answer) is given up that much later; this one counts
// from the last acknowledgement. Only while the link listens: time this process did not poll
// (frozen, or a long frame) is not the daemon's silence. ENet does count a freeze, and one past
// the silence has had the daemon drop us too.
bool EnetLink::fellSilent() {
  if ((state_ != State::Connected && state_ != State::Closing) || !peer_) return false;
  const std::uint32_t now = H(host_)->serviceTime, heard = P(peer_)->lastReceiveTime;
  constexpr std::uint32_t kListeningGapMs = 1000;
  if (ENET_TIME_DIFFERENCE(now, lastPollAt_) > kListeningGapMs) heardAt_ = now;
  if (heard != lastReceiveSeen_) {
    lastReceiveSeen_ = heard;
    heardAt_ = now;
  }
  lastPollAt_ = now;
  return ENET_TIME_DIFFERENCE(now, heardAt_) > silenceLimitMs_;
}

std::uint16_t pickEntryPort(std::uint16_t port, const std::vector<std::uint16_t>& entryPorts) {
  // With port 5000, the list {5000, 5001, 5002} gives each a one in three chance, while {6000,
  // 5000} gives 5000.
  if (entryPorts.empty() || entryPorts.front() != port) return port;
  static thread_local std::minstd_rand pick{std::random_device{}()};
  return entryPorts[std::uniform_int_distribution<std::size_t>(0, entryPorts.size() - 1)(pick)];
}

}  // namespace rl::services::detail
