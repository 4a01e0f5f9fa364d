#include "server/room/RoomService.h"

#include "server/common/EnetHost.h"
#include "server/common/Http.h"
#include "server/common/RateLimit.h"

#include <enet/enet.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace rl::server {

using wire::RoomMessage;
using wire::RoomOp;

namespace {
}  // namespace

struct RoomService::Player {
  ENetPeer* peer = nullptr;
  std::string accountId;  // set by authentication only
  bool authed = false;
  std::chrono::steady_clock::time_point connectedAt;
  std::optional<std::chrono::steady_clock::time_point> refusedAt;
  Room* room = nullptr;
  std::int32_t actor = 0;
  TokenBucket errorReplies{2, 5};  // answers to garbage, so they cannot become a flood themselves
};

struct RoomService::Room {
  std::string name;
  bool visible = true;
  std::uint8_t maxPlayers = wire::kMaxRoomPlayers;
  wire::Properties properties;
  std::vector<std::string> lobbyKeys;
  std::vector<Player*> players;  // join order; the first is the owner
  std::int32_t nextActor = 1;
};

RoomService::RoomService(const std::string& bindAddress, std::uint16_t port, const TokenSigner& signer,
                         const EnetLimits& limits)
    : signer_(signer), perAddress_(limits.peersPerAddress) {
  host_ = createServiceHost("room service", bindAddress, port, limits, port_);
}

RoomService::~RoomService() {
  stop();
  if (host_) enet_host_destroy(host_);
}

void RoomService::start() { loop_.start([this] { run(); }); }

void RoomService::stop() { loop_.stop(); }

RoomStats RoomService::stats() const { return {dropped_.load(), roomCount_.load(), playerCount_.load()}; }

void RoomService::run() {
  PeerEvents events;
  events.connected = [this](ENetPeer* peer) {
    auto p = std::make_unique<Player>();
    p->peer = peer;
    p->connectedAt = std::chrono::steady_clock::now();
    if (!perAddress_.add(peer)) {
      RoomMessage r;
      r.op = RoomOp::AuthFailed;
      r.text = "TooManyConnections";
      send(peer, r);
      p->refusedAt = p->connectedAt;
    }
    players_[peer] = std::move(p);
  };
  events.received = [this](ENetPeer* peer, const std::uint8_t* data, std::size_t size) { onReceive(peer, data, size); };
  events.disconnected = [this](ENetPeer* peer) { onDisconnect(peer); };
  events.everySecond = [this](std::chrono::steady_clock::time_point now) { dropUnauthenticated(players_, now); };
  events.afterEachService = [this] {
    playerCount_ = players_.size();
    roomCount_ = rooms_.size();
  };
  serviceLoop(host_, loop_.running(), events);
  for (auto& [peer, p] : players_) enet_peer_disconnect_now(peer, 0);
  players_.clear();
  for (const auto& [name, r] : rooms_) lobby_->remove(name);
  rooms_.clear();
  enet_host_flush(host_);
}

void RoomService::send(ENetPeer* peer, const RoomMessage& m) {
  auto bytes = wire::encode(m);
  ENetPacket* pk = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  if (enet_peer_send(peer, wire::kRoomChannel, pk) != 0) enet_packet_destroy(pk);
}

void RoomService::fail(Player& p, RoomOp op, const std::string& why) {
  RoomMessage m;
  m.op = RoomOp::OperationFailed;
  m.failedOp = op;
  m.text = why;
  send(p.peer, m);
}

void RoomService::onReceive(ENetPeer* peer, const std::uint8_t* data, std::size_t size) {
  auto it = players_.find(peer);
  if (it == players_.end()) return;
  auto m = wire::decodeRoom(data, size);
  Player& p = *it->second;
  // Garbage is dropped, counted and answered; the connection and everyone else carry on.
  if (!m) {
    ++dropped_;
    if (p.errorReplies.take()) {
      RoomMessage r;
      r.op = RoomOp::OperationFailed;
      r.failedOp = static_cast<RoomOp>(size ? data[0] : 0);
      r.text = "MalformedMessage";
      send(peer, r);
    }
    return;
  }
  if (!p.authed && m->op != RoomOp::Auth) { ++dropped_; return; }
  handle(p, *m);
}

void RoomService::onDisconnect(ENetPeer* peer) {
  auto it = players_.find(peer);
  if (it == players_.end()) return;
  leave(*it->second);
  perAddress_.remove(peer);
  if (it->second->authed) spdlog::info("room: {} disconnected", it->second->accountId);
  players_.erase(it);
}

RoomService::Room& RoomService::createRoom(std::string name, bool visible, std::uint8_t maxPlayers) {
  while (name.empty() || rooms_.count(name)) name = randomHex(8);
  auto r = std::make_unique<Room>();
  r->name = name;
  r->visible = visible;
  r->maxPlayers = (maxPlayers == 0 || maxPlayers > wire::kMaxRoomPlayers) ? wire::kMaxRoomPlayers : maxPlayers;
  Room& ref = *r;
  rooms_[name] = std::move(r);
  return ref;
}

void RoomService::enter(Player& p, Room& r, bool created) {
  p.room = &r;
  p.actor = r.nextActor++;
  r.players.push_back(&p);
  if (created) {
    RoomMessage c;
    c.op = RoomOp::CreatedRoom;
    c.name = r.name;
    send(p.peer, c);
  }
  RoomMessage j;
  j.op = RoomOp::JoinedRoom;
  j.name = r.name;
  j.actor = p.actor;
  j.properties = r.properties;
  j.maxPlayers = r.maxPlayers;
  for (Player* q : r.players) j.players.push_back({q->actor, q->accountId});
  send(p.peer, j);
  RoomMessage e;
  e.op = RoomOp::PlayerEntered;
  e.actor = p.actor;
  e.name = p.accountId;
  for (Player* q : r.players)
    if (q != &p) send(q->peer, e);
}

void RoomService::leave(Player& p) {
  if (!p.room) return;
  Room& r = *p.room;
  std::erase(r.players, &p);
  p.room = nullptr;
  RoomMessage e;
  e.op = RoomOp::PlayerLeft;
  e.actor = p.actor;
  e.name = p.accountId;
  for (Player* q : r.players) send(q->peer, e);
  if (r.players.empty()) {
    lobby_->remove(r.name);
    rooms_.erase(r.name);
  } else {
    lobby_->left(r.name);
  }
}

wire::Properties RoomService::lobbyVisible(const Room& r, const wire::Properties& p) const {
  wire::Properties out;
  for (const auto& [k, v] : p)
    if (std::find(r.lobbyKeys.begin(), r.lobbyKeys.end(), k) != r.lobbyKeys.end()) out[k] = v;
  return out;
}

void RoomService::handle(Player& p, RoomMessage& m) {
  switch (m.op) {
    case RoomOp::Auth: {
      if (p.authed) return fail(p, m.op, "already authenticated");
      if (p.refusedAt) {
        ++dropped_;  // one attempt per connection
        return;
      }
      auto id = signer_.verify(m.token, TokenKind::Room);
      RoomMessage r;
      if (!id || *id != m.username || m.version.empty()) {
        r.op = RoomOp::AuthFailed;
        r.text = "InvalidAuthentication";
        send(p.peer, r);
        p.refusedAt = std::chrono::steady_clock::now();
        return;
      }
      p.authed = true;
      p.accountId = *id;  // the player's name is the authenticated id, whatever else the client says
      r.op = RoomOp::AuthOk;
      r.name = p.accountId;
      send(p.peer, r);
      spdlog::info("room: {} connected (client {})", p.accountId, loggable(m.version, 32));
      return;
    }
    case RoomOp::JoinLobby: {
      RoomMessage r;
      r.op = RoomOp::JoinedLobby;
      send(p.peer, r);
      return;
    }
    case RoomOp::JoinRandom: {
      if (p.room) return fail(p, m.op, "already in a room");
      // Only lobby-visible properties are listed, so only they can be filtered on.
      if (auto l = lobby_->claimRandom(m.properties, m.maxPlayers)) {
        if (auto it = rooms_.find(l->room); l->node == node_ && it != rooms_.end()) return enter(p, *it->second, false);
        lobby_->left(l->room);  // a stale listing: give the seat back and report no match
      }
      RoomMessage r;
      r.op = RoomOp::JoinRandomFailed;
      r.text = "NoMatchFound";
      send(p.peer, r);
      return;
    }
    case RoomOp::CreateRoom: {
      if (p.room) return fail(p, m.op, "already in a room");
      if (!m.name.empty() && rooms_.count(m.name)) return fail(p, m.op, "GameIdAlreadyExists");
      if (m.properties.size() > wire::kMaxProperties) return fail(p, m.op, "too many properties");
      Room& r = createRoom(m.name, m.visible, m.maxPlayers);
      r.properties = m.properties;
      r.lobbyKeys = m.lobbyKeys;
      if (r.visible) lobby_->publish({r.name, node_, lobbyVisible(r, r.properties), r.maxPlayers, 0});
      lobby_->joined(r.name);
      return enter(p, r, true);
    }
    case RoomOp::JoinOrCreate: {
      if (p.room) return fail(p, m.op, "already in a room");
      if (m.name.empty()) return fail(p, m.op, "a room name is required");
      auto it = rooms_.find(m.name);
      if (it == rooms_.end()) {
        Room& r = createRoom(m.name, m.visible, m.maxPlayers);
        if (r.visible) lobby_->publish({r.name, node_, {}, r.maxPlayers, 0});
        lobby_->joined(r.name);
        return enter(p, r, true);
      }
      if (it->second->players.size() >= it->second->maxPlayers) return fail(p, m.op, "GameFull");
      lobby_->joined(it->first);
      return enter(p, *it->second, false);
    }
    case RoomOp::SetProperties: {
      if (!p.room) return fail(p, m.op, "not in a room");
      Room& r = *p.room;
      wire::Properties merged = r.properties;
      for (auto& [k, v] : m.properties) merged[k] = v;
      if (merged.size() > wire::kMaxProperties) return fail(p, m.op, "too many properties");
      r.properties = std::move(merged);
      if (r.visible) lobby_->setProperties(r.name, lobbyVisible(r, m.properties));
      RoomMessage c;
      c.op = RoomOp::PropertiesChanged;
      c.properties = m.properties;
      for (Player* q : r.players) send(q->peer, c);
      return;
    }
    case RoomOp::LeaveRoom: {
      if (!p.room) return fail(p, m.op, "not in a room");
      // Rooms keep no inactive slots, so become-inactive and a plain leave end the same way.
      leave(p);
      RoomMessage r;
      r.op = RoomOp::LeftRoom;
      send(p.peer, r);
      return;
    }
    case RoomOp::RaiseEvent: {
      if (!p.room) return fail(p, m.op, "not in a room");
      RoomMessage e;
      e.op = RoomOp::Event;
      e.code = m.code;
      e.actor = p.actor;
      e.value.swap(m.value);  // not a move-assign: GCC 12 -O2/-O3 calls that a read of uninitialised memory
      // To the others only, never cached: a later joiner sees nothing of it.
      for (Player* q : p.room->players)
        if (q != &p) send(q->peer, e);
      return;
    }
    default:
      // Daemon-to-client kinds sent the other way.
      ++dropped_;
      return;
  }
}

}  // namespace rl::server
