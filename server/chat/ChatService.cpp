#include "server/chat/ChatService.h"

#include <enet/enet.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "platform/services/wire/Codec.h"
#include "server/common/EnetHost.h"
#include "server/common/RateLimit.h"
#include "server/store/Store.h"

namespace rl::server {

using wire::ChatMessage;
using wire::ChatOp;

namespace {
constexpr std::size_t kMaxChannelsPerUser = 32;
constexpr std::size_t kMaxWatchedPerUser = 1024;
}  // namespace

struct ChatService::User {
  ENetPeer* peer = nullptr;
  std::string accountId;
  bool authed = false;
  std::chrono::steady_clock::time_point connectedAt;
  std::optional<std::chrono::steady_clock::time_point> refusedAt;
  // Connected clients count as online until they say otherwise.
  std::int32_t status = wire::kStatusOnline;
  std::set<std::string> channels, watching;
  std::optional<TokenBucket> messages, deliveries;
  std::chrono::steady_clock::time_point toldRateLimited;
  TokenBucket errorReplies{2, 5};  // answers to garbage, so they cannot become a flood themselves
};

ChatService::ChatService(const std::string& bindAddress, std::uint16_t port, const TokenSigner& signer,
                         const EnetLimits& limits)
    : signer_(signer), limits_(limits), perAddress_(limits.peersPerAddress) {
  presence_->setListener(this);
  host_ = createServiceHost("chat service", bindAddress, port, limits, port_);
}

ChatService::~ChatService() {
  stop();
  if (host_) enet_host_destroy(host_);
}

void ChatService::usePresence(std::unique_ptr<Presence> presence) {
  presence_ = std::move(presence);
  presence_->setListener(this);
}

void ChatService::start() { loop_.start([this] { run(); }); }

void ChatService::stop() { loop_.stop(); }

ChatStats ChatService::stats() const {
  return {dropped_.load(), rateLimited_.load(), userCount_.load(), channelCount_.load()};
}

void ChatService::run() {
  PeerEvents events;
  events.connected = [this](ENetPeer* peer) {
    auto u = std::make_unique<User>();
    u->peer = peer;
    u->connectedAt = std::chrono::steady_clock::now();
    // Four seconds' worth at once, then the steady rate.
    u->messages.emplace(limits_.messagesPerSecond, 4.0 * limits_.messagesPerSecond, u->connectedAt);
    u->deliveries.emplace(limits_.deliveriesPerSecond, 4.0 * limits_.deliveriesPerSecond, u->connectedAt);
    if (!perAddress_.add(peer)) {
      ChatMessage r;
      r.op = ChatOp::AuthFailed;
      r.text = "TooManyConnections";
      send(peer, r);
      u->refusedAt = u->connectedAt;
    }
    users_[peer] = std::move(u);
  };
  events.received = [this](ENetPeer* peer, const std::uint8_t* data, std::size_t size) { onReceive(peer, data, size); };
  events.disconnected = [this](ENetPeer* peer) { onDisconnect(peer); };
  events.everySecond = [this](std::chrono::steady_clock::time_point now) { dropUnauthenticated(users_, now); };
  events.afterEachService = [this] {
    presence_->poll();
    userCount_ = users_.size();
    channelCount_ = channels_.size();
  };
  serviceLoop(host_, loop_.running(), events);
  for (auto& [peer, u] : users_) enet_peer_disconnect_now(peer, 0);
  users_.clear();
  byAccount_.clear();
  watchers_.clear();
  channels_.clear();
  enet_host_flush(host_);
}

void ChatService::send(ENetPeer* peer, const ChatMessage& m) {
  auto bytes = wire::encode(m);
  ENetPacket* pk = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  if (enet_peer_send(peer, wire::kChatChannel, pk) != 0) enet_packet_destroy(pk);
}

void ChatService::fail(User& u, ChatOp op, const std::string& why) {
  ChatMessage m;
  m.op = ChatOp::Error;
  m.failedOp = op;
  m.text = why;
  send(u.peer, m);
}

std::int32_t ChatService::localStatus(const std::string& accountId) const {
  // With several connections the most recent status setter is not tracked; any online one wins.
  std::int32_t best = wire::kStatusOffline;
  auto [b, e] = byAccount_.equal_range(accountId);
  for (auto it = b; it != e; ++it) best = std::max(best, it->second->status);
  return best;
}

void ChatService::statusChanged(const std::string& user, int status) {
  auto it = watchers_.find(user);
  if (it == watchers_.end()) return;
  ChatMessage m;
  m.op = ChatOp::StatusUpdate;
  m.user = user;
  m.status = status;
  for (User* w : it->second) send(w->peer, m);
}

void ChatService::privateMessage(const std::string& from, const std::string& to, const std::string& text) {
  ChatMessage r;
  r.op = ChatOp::PrivateMessage;
  r.user = from;
  r.text = text;
  auto [b, e] = byAccount_.equal_range(to);
  for (auto it = b; it != e; ++it) send(it->second->peer, r);
}

bool ChatService::withinRate(User& u, std::size_t deliveries) {
  auto now = std::chrono::steady_clock::now();
  if (u.messages->take(1, now) && u.deliveries->take(static_cast<double>(deliveries), now)) return true;
  ++rateLimited_;
  // Told once a second at most, so the refusals cannot become a flood of their own.
  if (now - u.toldRateLimited >= std::chrono::seconds(1)) {
    u.toldRateLimited = now;
    ChatMessage m;
    m.op = ChatOp::Error;
    m.failedOp = ChatOp::Publish;
    m.text = "RateLimited";
    send(u.peer, m);
  }
  return false;
}

void ChatService::onReceive(ENetPeer* peer, const std::uint8_t* data, std::size_t size) {
  auto it = users_.find(peer);
  if (it == users_.end()) return;
  auto m = wire::decodeChat(data, size);
  User& u = *it->second;
  if (!m) {
    ++dropped_;
    if (u.errorReplies.take()) {
      ChatMessage r;
      r.op = ChatOp::Error;
      r.failedOp = static_cast<ChatOp>(size ? data[0] : 0);
      r.text = "MalformedMessage";
      send(peer, r);
    }
    return;
  }
  if (!u.authed && m->op != ChatOp::Auth) { ++dropped_; return; }
  handle(u, *m);
}

void ChatService::onDisconnect(ENetPeer* peer) {
  auto it = users_.find(peer);
  if (it == users_.end()) return;
  User* u = it->second.get();
  perAddress_.remove(peer);
  // A channel lives while it has subscribers; names are the clients' to choose, so a channel
  // kept after its last one would let connect-subscribe-leave grow memory without end.
  for (const auto& c : u->channels)
    if (auto ch = channels_.find(c); ch != channels_.end() && (ch->second.erase(u), ch->second.empty()))
      channels_.erase(ch);
  for (const auto& w : u->watching) {
    watchers_[w].erase(u);
    if (watchers_[w].empty()) watchers_.erase(w);
  }
  if (u->authed) {
    auto [b, e] = byAccount_.equal_range(u->accountId);
    for (auto i = b; i != e; ++i)
      if (i->second == u) { byAccount_.erase(i); break; }
    presence_->announce(u->accountId, localStatus(u->accountId));
    spdlog::info("chat: {} disconnected", u->accountId);
  }
  users_.erase(it);
}

void ChatService::handle(User& u, const ChatMessage& m) {
  switch (m.op) {
    case ChatOp::Auth: {
      if (u.authed) return fail(u, m.op, "already authenticated");
      if (u.refusedAt) {
        ++dropped_;  // one attempt per connection
        return;
      }
      auto id = signer_.verify(m.token, TokenKind::Room);
      ChatMessage r;
      if (!id || *id != m.username || m.version.empty()) {
        r.op = ChatOp::AuthFailed;
        r.text = "InvalidAuthentication";
        send(u.peer, r);
        u.refusedAt = std::chrono::steady_clock::now();
        return;
      }
      u.authed = true;
      u.accountId = *id;
      byAccount_.emplace(u.accountId, &u);
      r.op = ChatOp::AuthOk;
      r.user = u.accountId;
      send(u.peer, r);
      presence_->announce(u.accountId, localStatus(u.accountId));
      spdlog::info("chat: {} connected", u.accountId);
      return;
    }
    case ChatOp::Subscribe: {
      if (u.channels.size() + m.names.size() > kMaxChannelsPerUser) return fail(u, m.op, "too many channels");
      for (const auto& c : m.names) {
        if (c.empty()) return fail(u, m.op, "empty channel name");
      }
      for (const auto& c : m.names) {
        u.channels.insert(c);
        channels_[c].insert(&u);
      }
      ChatMessage r;
      r.op = ChatOp::Subscribed;
      r.names = m.names;
      send(u.peer, r);
      return;
    }
    case ChatOp::Publish: {
      if (!u.channels.count(m.channel)) return fail(u, m.op, "not subscribed to " + m.channel);
      auto& subscribers = channels_[m.channel];
      if (!withinRate(u, subscribers.size())) return;
      ChatMessage r;
      r.op = ChatOp::ChannelMessage;
      r.channel = m.channel;
      r.user = u.accountId;
      r.text = m.text;
      for (User* s : subscribers) send(s->peer, r);
      return;
    }
    case ChatOp::SetStatus:
      u.status = m.status;
      presence_->announce(u.accountId, localStatus(u.accountId));
      return;
    case ChatOp::AddFriends: {
      if (u.watching.size() + m.names.size() > kMaxWatchedPerUser) return fail(u, m.op, "too many watched users");
      for (const auto& f : m.names) {
        if (!isAccountId(f)) continue;
        u.watching.insert(f);
        watchers_[f].insert(&u);
        // The current status at once, 0 for someone not connected.
        ChatMessage r;
        r.op = ChatOp::StatusUpdate;
        r.user = f;
        r.status = presence_->status(f);
        send(u.peer, r);
      }
      return;
    }
    case ChatOp::RemoveFriends:
      for (const auto& f : m.names) {
        u.watching.erase(f);
        if (auto it = watchers_.find(f); it != watchers_.end()) {
          it->second.erase(&u);
          if (it->second.empty()) watchers_.erase(it);
        }
      }
      return;
    case ChatOp::SendPrivate: {
      if (!isAccountId(m.user)) return fail(u, m.op, "no such user");
      if (!withinRate(u, 1)) return;
      // The sender is who authenticated, never who the text claims.
      presence_->deliver(u.accountId, m.user, m.text);
      return;
    }
    default:
      ++dropped_;
      return;
  }
}

}  // namespace rl::server
