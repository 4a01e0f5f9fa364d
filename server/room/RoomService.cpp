#include "server/room/RoomService.h"

#include "server/common/EnetHost.h"
#include "server/common/Http.h"
#include "server/common/PeerSendQueue.h"
#include "server/common/RateLimit.h"
#include "server/ledger/Escrow.h"
#include "server/store/Store.h"

#include <enet/enet.h>
#include <spdlog/spdlog.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace rl::server {

using wire::RoomMessage;
using wire::RoomOp;

namespace {
using wire::room_event::kFrameState;
using wire::room_event::kTablePaused;
using wire::room_event::kTableResumed;
// ENet disconnect data: a newer connection of the same account took the seat over.
constexpr std::uint32_t kDisconnectReplaced = 4;

// A token bucket over two measures at once: an event is let through only when both have room.
class RelayAllowance {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RelayAllowance(const RoomLimits& l, Clock::time_point now = Clock::now())
      : countRate_(l.eventsPerSecond),
        countBurst_(l.eventBurst),
        bytesRate_(l.eventBytesPerSecond),
        bytesBurst_(l.eventBurstBytes),
        count_(countBurst_),
        bytes_(bytesBurst_),
        at_(now) {}
  bool take(double bytes, Clock::time_point now = Clock::now()) {
    const double dt = std::chrono::duration<double>(now - at_).count();
    at_ = now;
    count_ = std::min(countBurst_, count_ + countRate_ * dt);
    bytes_ = std::min(bytesBurst_, bytes_ + bytesRate_ * dt);
    // One event larger than the whole burst still gets through once the burst is full.
    bytes = std::min(bytes, bytesBurst_);
    if (count_ < 1 || bytes_ < bytes) return false;
    count_ -= 1;
    bytes_ -= bytes;
    return true;
  }

 private:
  double countRate_, countBurst_, bytesRate_, bytesBurst_, count_, bytes_;
  Clock::time_point at_;
};
}  // namespace

// Needs at least one host, which the RoomService constructor ensures. Ties go to the lower index:
// loads 4, 2, 2 give 1. The counts are relaxed reads of what each host last stored, so the answer
// is a good guess, not a guarantee.
std::size_t RoomPlacement::leastLoaded() const {
  std::size_t best = 0;
  for (std::size_t i = 1; i < players.size(); ++i)
    if (players[i].load(std::memory_order_relaxed) < players[best].load(std::memory_order_relaxed)) best = i;
  return best;
}

// Tells redirectTo whether a node is a host of this daemon, for which a port is enough, or of
// another one, for which the client also needs the address.
std::optional<std::size_t> RoomPlacement::localHost(const std::string& n) const {
  for (std::size_t i = 0; i < ports.size(); ++i)
    if (node(i) == n) return i;
  return std::nullopt;
}

RoomService::RoomService(const std::string& bindAddress, std::uint16_t port, const TokenSigner& signer,
                         const EnetLimits& limits, std::size_t hosts, std::uint16_t morePorts,
                         std::size_t queueCapBytes, std::unique_ptr<LobbyDirectory> lobby, const std::string& advertise,
                         const RoomLimits& roomLimits, const RoomStakes& stakes)
    : placement_(std::max<std::size_t>(hosts, 1)) {
  if (lobby) placement_.lobby = std::move(lobby);
  placement_.address = advertise.empty() ? bindAddress : advertise;
  for (std::size_t i = 0; i < placement_.ports.size(); ++i) {
    auto p = i == 0 ? port : morePorts == 0 ? std::uint16_t{0} : static_cast<std::uint16_t>(morePorts + i - 1);
    hosts_.push_back(
        std::make_unique<RoomHost>(bindAddress, p, signer, limits, placement_, i, queueCapBytes, roomLimits, stakes));
    placement_.ports[i] = hosts_.back()->port();
  }
}

void RoomService::start() {
  for (auto& h : hosts_) h->start();
}
void RoomService::stop() {
  for (auto& h : hosts_) h->stop();
}
RoomStats RoomService::stats() const {
  RoomStats sum;
  for (const auto& h : hosts_) {
    auto s = h->stats();
    sum.dropped += s.dropped;
    sum.rateLimited += s.rateLimited;
    sum.overfull += s.overfull;
    sum.rooms += s.rooms;
    sum.players += s.players;
  }
  return sum;
}

namespace {
// A room named by two account ids joined directly is a private challenge room: only those two
// accounts get in, whoever else learns the name. Other names are open as before.
bool admits(const std::string& room, const std::string& account) {
  constexpr std::size_t kIdLength = 16;
  // An empty name also passes here, so CreateRoom may ask before a name has been generated.
  if (room.size() != 2 * kIdLength) return true;
  // Characters 0 to 15 are the first id, 16 to 31 the second. Unless both halves are account ids,
  // the name is an ordinary one that happens to be 32 long.
  const std::string first = room.substr(0, kIdLength), second = room.substr(kIdLength);
  if (!isAccountId(first) || !isAccountId(second)) return true;
  return account == first || account == second;
}
}  // namespace

struct RoomHost::Player {
  explicit Player(const RoomLimits& l) : relays(l), lobbyRequests(l.lobbyRequestsPerSecond, l.lobbyRequestBurst) {}
  ENetPeer* peer = nullptr;
  std::string accountId;  // set by authentication only
  bool authed = false;
  std::uint64_t connection = 0;  // unique, unlike the peer slot
  bool authQueued = false;
  std::chrono::steady_clock::time_point connectedAt;
  std::optional<std::chrono::steady_clock::time_point> refusedAt;
  Room* room = nullptr;
  std::int32_t actor = 0;
  TokenBucket errorReplies{2, 5};     // answers to garbage, so they cannot become a flood themselves
  RelayAllowance relays;              // events and property changes, fanned out to the room
  TokenBucket lobbyRequests;          // requests that reach the lobby
  TokenBucket relayRefusals{0.5, 1};  // "RateLimited" told to a flooding sender now and then
  TokenBucket lobbyRefusals{5, 20};   // a refused request is answered, but not without end
  // A request of this player waits for the lobby; what it sends meanwhile waits its turn.
  bool waiting = false;
  std::deque<std::pair<RoomMessage, std::size_t>> deferred;  // with its size on the wire
  std::size_t deferredBytes = 0;
};

struct RoomHost::Room {
  std::string name;
  bool visible = true;
  std::uint8_t maxPlayers = wire::kMaxRoomPlayers;
  wire::Properties properties;
  std::vector<std::string> lobbyKeys;
  std::vector<Player*> players;  // join order; the first is the owner
  // Seats whose players' links dropped mid-frame, kept for their accounts for a grace.
  struct Away {
    std::string account;
    std::int32_t actor = 0;
    std::chrono::steady_clock::time_point since;
  };
  std::vector<Away> away;
  // Gone past its grace while the other seat was away too: the other's, should it come back.
  std::optional<Away> forfeited;
  std::size_t seated() const { return players.size() + away.size(); }
  std::int32_t nextActor = 1;
  std::uint64_t number = 0;
  // Until the lobby has listed it the name is taken here, but nobody is in yet: its creator and
  // whoever asks for it by name meanwhile wait for the listing.
  bool opening = false;
  struct Waiter {
    ENetPeer* peer;
    std::uint64_t connection;
    RoomMessage request;
  };
  std::vector<Waiter> waiters;
  // The frame being played for coins: its escrow is open (or on its way) until its result.
  struct Frame {
    bool open = false;
    std::string id;
    std::vector<std::string> ready;  // accounts that asked to start the next frame
    // From the owner's rack to the result. The referee itself is only used on the referee worker.
    std::shared_ptr<FrameReferee> referee;
    std::array<std::string, 2> seats;    // the owner's account, the other's
    bool struck = false;                 // a strike of the open frame: the rack is set
    bool unfollowed = false;             // the players' word decides this frame
    std::string blamed;                  // whose "I won" is not believed then
    std::size_t judging = 0;             // strikes with the judge
    std::optional<TokenBucket> strikes;  // what the judge takes of this frame
    // What of the play reaches the other player, from the rack until the next frame.
    std::optional<RefereedRelay> relay;
    bool refereed() const { return referee && !unfollowed; }
    // The relay holds the play to the referee's judgements while they come, and after the result.
    bool relaying() const { return relay && ((open && refereed()) || relay->decided()); }
    void resetReferee() {
      referee.reset();
      seats = {};
      struck = unfollowed = false;
      blamed.clear();
      judging = 0;
      strikes.reset();
    }
  } frame;
};

RoomHost::RoomHost(const std::string& bindAddress, std::uint16_t port, const TokenSigner& signer,
                   const EnetLimits& limits, RoomPlacement& placement, std::size_t index, std::size_t queueCapBytes,
                   const RoomLimits& roomLimits, RoomStakes stakes)
    : signer_(signer),
      perAddress_(limits.peersPerAddress),
      placement_(placement),
      index_(index),
      limits_(roomLimits),
      auths_(limits.authsPerPass),
      lobby_(*placement.lobby, placement.lobby->answersAtOnce()),
      stakes_(std::move(stakes)) {
  host_ = createServiceHost("room service", bindAddress, port, limits, port_);
  // What the other player may relay at once (a burst within its allowance, or one that a lost
  // packet held back) lands in one go before any of it can be acknowledged, so that much comes on
  // top of the cap: only a receiver that does not acknowledge reaches it.
  queue_ = std::make_unique<PeerSendQueue>(host_, queueCapBytes + static_cast<std::size_t>(roomLimits.eventBurstBytes));
  node_ = placement_.address + ":" + std::to_string(port_);
  // Rooms listed by an earlier run on this address and port are gone with it.
  placement_.lobby->startNode(node_);
}

// The loop must have ended before the host is destroyed. Destroying it here, while slots_ still
// exists, lets the packets it frees update their counters.
RoomHost::~RoomHost() {
  stop();
  if (host_) enet_host_destroy(host_);
}

void RoomHost::start() {
  loop_.start([this] { run(); });
}

void RoomHost::stop() { loop_.stop(); }

RoomStats RoomHost::stats() const {
  RoomStats s;
  s.dropped = dropped_.load();
  s.rateLimited = rateLimited_.load();
  s.overfull = overfull_.load();
  s.rooms = roomCount_.load();
  s.players = playerCount_.load();
  return s;
}

void RoomHost::run() {
  PeerEvents events;
  events.connected = [this](ENetPeer* peer) {
    auto p = std::make_unique<Player>(limits_);
    p->peer = peer;
    p->connectedAt = std::chrono::steady_clock::now();
    p->connection = ++connections_;
    queue_->connected(peer);
    if (!perAddress_.add(peer)) {
      RoomMessage r;
      r.op = RoomOp::AuthFailed;
      r.text = "TooManyConnections";
      send(peer, r);
      p->refusedAt = p->connectedAt;
    }
    players_[peer] = std::move(p);
    makeRoomForNewSources(
        "room", peer, players_, perAddress_,
        [](const Player& q) {
          return PeerStanding{q.room     ? Standing::Playing
                              : q.authed ? Standing::Idle
                                         : Standing::Unauthenticated,
                              q.connectedAt};
        },
        [this](ENetPeer* gone) { onDisconnect(gone); });
  };
  events.received = [this](ENetPeer* peer, const std::uint8_t* data, std::size_t size) { onReceive(peer, data, size); };
  events.disconnected = [this](ENetPeer* peer) { onDisconnect(peer); };
  events.everySecond = [this](std::chrono::steady_clock::time_point now) {
    dropUnauthenticated(players_, now);
    dropStalled("room", players_, [this](ENetPeer* peer) { onDisconnect(peer); });
  };
  events.afterEachService = [this] {
    lobby_.drain();
    refereeWorker_.drain();
    stakeWorker_.drain();
    serveAuthentications();
    if (auto now = std::chrono::steady_clock::now(); now >= nextAwayExpiry_) expireAwaySeats(now);
    if (!wordsDue_.empty()) closeOverdueWords(std::chrono::steady_clock::now());
    // Telling a room that someone left may push its other player over the cap as well.
    overfull_ += queue_->dropOverfull("room", players_, [this](ENetPeer* peer) { onDisconnect(peer); });
    playerCount_ = players_.size();
    placement_.players[index_].store(players_.size(), std::memory_order_relaxed);
    roomCount_ = rooms_.size();
  };
  serviceLoop(host_, loop_.running(), events);
  for (auto& [peer, p] : players_) enet_peer_disconnect_now(peer, 0);
  players_.clear();
  for (const auto& [name, r] : rooms_) lobby_.post([name = name](LobbyDirectory& l) { l.remove(name); });
  // Open escrow stays: a result already taken is paid (the queued calls run), the rest is given
  // back after the grace by whichever daemon looks first.
  rooms_.clear();
  refereeWorker_.stop();
  stakeWorker_.stop();
  lobby_.stop();
  enet_host_flush(host_);
}

void RoomHost::send(ENetPeer* peer, const RoomMessage& m) { sendBytes(peer, wire::encode(m)); }

void RoomHost::sendBytes(ENetPeer* peer, const std::vector<std::uint8_t>& bytes) {
  queue_->send(peer, wire::kRoomChannel, bytes);
}

// Moves the message out of `m`. The flag is never cleared, so a second Auth is dropped even if the
// first is still waiting.
void RoomHost::queueAuthentication(Player& p, RoomMessage& m) {
  if (p.authQueued) {
    ++dropped_;  // one attempt per connection
    return;
  }
  p.authQueued = true;
  auths_.push(p.peer, p.connection, std::move(m));
}

void RoomHost::serveAuthentications() {
  for (auto& turn : auths_.next()) {
    // The pointer serves only as a key here. A turn whose peer is gone, or whose slot now holds
    // another connection, is skipped.
    auto it = players_.find(static_cast<ENetPeer*>(const_cast<void*>(turn.slot)));
    if (it != players_.end() && it->second->connection == turn.connection) handle(*it->second, turn.request);
  }
}

void RoomHost::redirect(Player& p, std::size_t host, const std::string& room) {
  RoomMessage r;
  r.op = RoomOp::RoomOnHost;
  r.name = room;
  r.port = placement_.ports[host];
  send(p.peer, r);
}

// Returns false, with nothing sent, when the node cannot be parsed, so the caller can answer with
// its own failure.
bool RoomHost::redirectTo(Player& p, const std::string& node, const std::string& room) {
  if (auto local = placement_.localHost(node)) {
    redirect(p, *local, room);
    return true;
  }
  // "address:port" of another daemon's room host; an IPv6 address keeps its own colons.
  auto colon = node.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  int port = 0;
  for (char c : node.substr(colon + 1)) {
    // Checking before the multiplication keeps `port` from overflowing on a long run of digits:
    // 700001 is refused at its sixth digit, while 70000 passes the loop and fails the range check
    // after it.
    if (c < '0' || c > '9' || port > 65535) return false;
    port = port * 10 + (c - '0');
  }
  if (port <= 0 || port > 65535) return false;
  RoomMessage r;
  r.op = RoomOp::RoomOnHost;
  r.name = room;
  r.port = static_cast<std::uint16_t>(port);
  r.address = node.substr(0, colon);
  send(p.peer, r);
  return true;
}

void RoomHost::fail(Player& p, RoomOp op, const std::string& why) {
  RoomMessage m;
  m.op = RoomOp::OperationFailed;
  m.failedOp = op;
  m.text = why;
  send(p.peer, m);
}

bool RoomHost::allowRelay(Player& p, RoomOp op, std::size_t bytes) {
  if (p.relays.take(static_cast<double>(bytes))) return true;
  // Dropped here, never relayed: the receivers take in no more than the allowance.
  ++rateLimited_;
  if (p.relayRefusals.take()) fail(p, op, "RateLimited");
  return false;
}

bool RoomHost::allowLobbyRequest(Player& p, RoomOp op) {
  switch (op) {
    case RoomOp::JoinRandom:
    case RoomOp::CreateRoom:
    case RoomOp::JoinOrCreate:
    case RoomOp::JoinRoom:
    case RoomOp::LeaveRoom:
    case RoomOp::SetProperties:
      break;
    default:
      return true;
  }
  if (p.lobbyRequests.take()) return true;
  ++rateLimited_;
  if (p.lobbyRefusals.take()) fail(p, op, "RateLimited");
  return false;
}

void RoomHost::onReceive(ENetPeer* peer, const std::uint8_t* data, std::size_t size) {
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
  if (!p.authed && m->op != RoomOp::Auth) {
    ++dropped_;
    return;
  }
  if (m->op == RoomOp::Auth && !p.authed && !p.refusedAt) return queueAuthentication(p, *m);
  if (!allowLobbyRequest(p, m->op)) return;
  if (p.waiting) {
    // In order after the request that waits, and bounded: a client has no reason to send more.
    constexpr std::size_t kDeferredMessages = 32, kDeferredBytes = 64 * 1024;
    if (p.deferred.size() >= kDeferredMessages || p.deferredBytes + size > kDeferredBytes) {
      ++dropped_;
      if (p.errorReplies.take()) fail(p, m->op, "Busy");
      return;
    }
    p.deferredBytes += size;
    p.deferred.emplace_back(std::move(*m), size);
    return;
  }
  handle(p, *m);
}

void RoomHost::onDisconnect(ENetPeer* peer) {
  auto it = players_.find(peer);
  if (it == players_.end()) return;
  drop(*it->second);
  auths_.cancel(it->second->connection);
  perAddress_.remove(peer);
  if (it->second->authed) spdlog::info("room: {} disconnected", it->second->accountId);
  players_.erase(it);
}

RoomHost::Player* RoomHost::find(ENetPeer* peer, std::uint64_t connection) {
  auto it = players_.find(peer);
  return it != players_.end() && it->second->connection == connection ? it->second.get() : nullptr;
}

void RoomHost::resume(Player& p) {
  p.waiting = false;
  while (!p.waiting && !p.deferred.empty()) {
    auto [m, size] = std::move(p.deferred.front());
    p.deferred.pop_front();
    p.deferredBytes -= size;
    handle(p, m);
  }
}

void RoomHost::joinClaimed(ENetPeer* peer, std::uint64_t connection, std::uint64_t roomsBefore,
                           const wire::Properties& expected, std::optional<LobbyListing> claimed) {
  Player* p = find(peer, connection);
  if (claimed && claimed->node == node_) {
    // The room may have filled, closed or gone while the claim was out; one made since under the
    // same name is another room, whose listing the claim never touched.
    auto it = rooms_.find(claimed->room);
    if (it != rooms_.end() && it->second->number <= roomsBefore) {
      Room& r = *it->second;
      bool stillOpen = !r.opening && r.visible && r.seated() < r.maxPlayers;
      const auto listed = lobbyVisible(r, r.properties);
      for (const auto& [k, v] : expected)
        if (auto f = listed.find(k); f == listed.end() || f->second != v) stillOpen = false;
      if (p && stillOpen && admits(r.name, p->accountId)) {
        enter(*p, r, false);
        return resume(*p);
      }
      lobby_.post([name = r.name](LobbyDirectory& l) { l.left(name); });
    }
  } else if (claimed) {
    // The seat is given back: a player sent on takes it by name there.
    lobby_.post([name = claimed->room](LobbyDirectory& l) { l.left(name); });
    if (p && redirectTo(*p, claimed->node, claimed->room)) return resume(*p);
  }
  if (!p) return;
  RoomMessage r;
  r.op = RoomOp::JoinRandomFailed;
  r.text = "NoMatchFound";
  send(p->peer, r);
  resume(*p);
}

void RoomHost::openRoom(Player& p, Room& r, RoomOp op, wire::Properties listed) {
  r.opening = true;
  p.waiting = true;
  // Listed even when invisible: the name is taken for every daemon sharing the lobby.
  LobbyListing listing{r.name, node_, r.visible, std::move(listed), r.maxPlayers, 0};
  lobby_.ask<std::optional<std::string>>(
      [listing = std::move(listing)](LobbyDirectory& l) {
        auto holder = l.publish(listing);
        if (!holder) l.joined(listing.room);
        return holder;
      },
      [this, peer = p.peer, connection = p.connection, name = r.name, op](std::optional<std::string> holder) {
        opened(peer, connection, name, op, std::move(holder));
      });
}

void RoomHost::opened(ENetPeer* peer, std::uint64_t connection, const std::string& name, RoomOp op,
                      std::optional<std::string> holder) {
  Player* p = find(peer, connection);
  auto it = rooms_.find(name);
  if (it == rooms_.end() || !it->second->opening) {  // never: an opening room goes only here
    if (p) {
      fail(*p, op, "GameIdAlreadyExists");
      resume(*p);
    }
    return;
  }
  auto waiters = std::move(it->second->waiters);
  if (holder) {
    // Held by another daemon: join it there.
    rooms_.erase(it);
    if (p && !(op == RoomOp::JoinOrCreate && *holder != node_ && redirectTo(*p, *holder, name)))
      fail(*p, op, "GameIdAlreadyExists");
  } else if (!p) {
    // Its creator left meanwhile, and the room with it.
    lobby_.post([name](LobbyDirectory& l) { l.remove(name); });
    rooms_.erase(it);
  } else {
    it->second->opening = false;
    enter(*p, *it->second, true);
  }
  if (p) resume(*p);
  // Those who asked for it by name meanwhile ask again, now that it is open or gone.
  for (auto& w : waiters)
    if (Player* q = find(w.peer, w.connection)) {
      q->waiting = false;
      handle(*q, w.request);
      if (!q->waiting) resume(*q);
    }
}

void RoomHost::waitForRoom(Player& p, Room& r, RoomMessage& m) {
  p.waiting = true;
  r.waiters.push_back({p.peer, p.connection, std::move(m)});
}

RoomHost::Room& RoomHost::createRoom(std::string name, bool visible, std::uint8_t maxPlayers) {
  while (name.empty() || rooms_.count(name)) name = randomHex(8);
  auto r = std::make_unique<Room>();
  r->name = name;
  r->number = ++roomsMade_;
  r->visible = visible;
  r->maxPlayers = (maxPlayers == 0 || maxPlayers > wire::kMaxRoomPlayers) ? wire::kMaxRoomPlayers : maxPlayers;
  Room& ref = *r;
  rooms_[name] = std::move(r);
  return ref;
}

void RoomHost::enter(Player& p, Room& r, bool created) {
  p.room = &r;
  p.actor = r.nextActor++;
  r.players.push_back(&p);
  if (created) {
    RoomMessage c;
    c.op = RoomOp::CreatedRoom;
    c.name = r.name;
    send(p.peer, c);
  }
  send(p.peer, joinedRoom(p, r));
  RoomMessage e;
  e.op = RoomOp::PlayerEntered;
  e.actor = p.actor;
  e.name = p.accountId;
  for (Player* q : r.players)
    if (q != &p) send(q->peer, e);
}

RoomMessage RoomHost::joinedRoom(const Player& p, const Room& r) const {
  RoomMessage j;
  j.op = RoomOp::JoinedRoom;
  j.name = r.name;
  j.actor = p.actor;
  j.properties = r.properties;
  j.maxPlayers = r.maxPlayers;
  for (Player* q : r.players) j.players.push_back({q->actor, q->accountId});
  // Away seats are still the room's.
  for (const auto& a : r.away) j.players.push_back({a.actor, a.account});
  return j;
}

void RoomHost::leave(Player& p) {
  if (!p.room) return;
  Room& r = *p.room;
  std::erase(r.players, &p);
  p.room = nullptr;
  departed(r, p.accountId, p.actor);
}

void RoomHost::departed(Room& r, const std::string& account, std::int32_t actor) {
  if (r.frame.open) {
    // Gone before the result: the frame is the other's, there or away; with nobody left, nobody's.
    std::string other;
    for (Player* q : r.players) other = q->accountId;
    for (const auto& a : r.away)
      if (other.empty()) other = a.account;
    if (!other.empty()) spdlog::info("room: {} left a staked frame; it goes to {}", account, other);
    settleFrame(r, other);
  }
  r.frame.resetReferee();
  r.frame.relay.reset();
  std::erase(r.frame.ready, account);
  RoomMessage e;
  e.op = RoomOp::PlayerLeft;
  e.actor = actor;
  e.name = account;
  for (Player* q : r.players) send(q->peer, e);
  if (r.players.empty()) {
    // Seats kept for a frame that is over now go with the room.
    lobby_.post([name = r.name](LobbyDirectory& l) { l.remove(name); });
    rooms_.erase(std::string(r.name));  // a copy: the key must outlive the room it names
  } else {
    lobby_.post([name = r.name](LobbyDirectory& l) { l.left(name); });
  }
}

void RoomHost::drop(Player& p) {
  if (!p.room) return;
  Room& r = *p.room;
  if (!keepsSeats(r)) return leave(p);
  std::erase(r.players, &p);
  p.room = nullptr;
  const auto now = std::chrono::steady_clock::now();
  r.away.push_back({p.accountId, p.actor, now});
  nextAwayExpiry_ = std::min(nextAwayExpiry_, now + seatGrace());
  spdlog::info("room: {} dropped mid-frame in {}; its seat is kept for {} s", p.accountId, loggable(r.name),
               stakes_.seatGraceSeconds);
  if (r.frame.relay) {
    const int seat = seatOf(r, p);
    RefereedRelay::Outs outs;
    if (seat >= 0) r.frame.relay->away(seat, outs);
    deliver(r, outs);
  }
  // The game's own notice of an opponent gone to the background: it waits, its clock stopped.
  // Its integer, 1 from a game, is here the seconds the seat is kept, which a game counts down.
  RoomMessage e;
  e.op = RoomOp::Event;
  e.code = kTablePaused;
  e.actor = p.actor;
  e.value = awaySecondsLeft(now, now);
  for (Player* q : r.players) send(q->peer, e);
}

bool RoomHost::keepsSeats(const Room& r) const {
  return stakes_.seatGraceSeconds > 0 && r.maxPlayers == 2 && r.seated() == 2 && (r.frame.open || r.frame.refereed());
}

bool RoomHost::rejoin(Player& p, Room& r) {
  auto awayOf = [&] {
    return std::find_if(r.away.begin(), r.away.end(), [&](const Room::Away& s) { return s.account == p.accountId; });
  };
  auto a = awayOf();
  if (a == r.away.end()) {
    // The old link may not have timed out yet: mid-frame, the account's new connection takes the
    // seat over and the old one is let go.
    auto old = std::find_if(r.players.begin(), r.players.end(),
                            [&](const Player* q) { return q != &p && q->accountId == p.accountId; });
    if (old == r.players.end() || !keepsSeats(r)) return false;
    ENetPeer* peer = (*old)->peer;
    spdlog::info("room: {} takes its seat in {} over from an older connection", p.accountId, loggable(r.name));
    drop(**old);
    enet_peer_disconnect_now(peer, kDisconnectReplaced);
    onDisconnect(peer);
    if ((a = awayOf()) == r.away.end()) return false;
  }
  p.room = &r;
  p.actor = a->actor;
  r.away.erase(a);
  // Join order is actor order: the owner stays first.
  r.players.insert(
      std::find_if(r.players.begin(), r.players.end(), [&](const Player* q) { return q->actor > p.actor; }), &p);
  spdlog::info("room: {} is back in {}", p.accountId, loggable(r.name));
  send(p.peer, joinedRoom(p, r));
  RoomMessage e;
  e.op = RoomOp::Event;
  e.value = std::int32_t{1};
  e.code = kTableResumed;
  e.actor = p.actor;
  for (Player* q : r.players)
    if (q != &p) send(q->peer, e);
  e.code = kTablePaused;
  const auto now = std::chrono::steady_clock::now();
  for (const auto& s : r.away) {
    e.actor = s.actor;
    e.value = awaySecondsLeft(s.since, now);
    send(p.peer, e);
  }
  if (r.frame.relay) {
    const int seat = seatOf(r, p);
    if (seat >= 0) r.frame.relay->back(seat);
  }
  sendFrameState(p, r);
  // The other seat's grace ran out while this one was away too: the frame is this one's.
  if (auto gone = std::exchange(r.forfeited, std::nullopt)) departed(r, gone->account, gone->actor);
  return true;
}

std::int32_t RoomHost::awaySecondsLeft(std::chrono::steady_clock::time_point since,
                                       std::chrono::steady_clock::time_point now) const {
  const double left = std::chrono::duration<double>(since + seatGrace() - now).count();
  return static_cast<std::int32_t>(std::clamp(std::ceil(left), 1.0, 3600.0));
}

std::chrono::steady_clock::duration RoomHost::seatGrace() const {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(stakes_.seatGraceSeconds));
}

void RoomHost::expectWord(Room& r, const rules::Judgement& j) {
  if (!r.frame.relay || !r.frame.relay->owesWord()) return;
  const double seconds = static_cast<double>(j.ticks) * rules::kFixedStep + stakes_.shotCloseSeconds;
  const auto due = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                          std::chrono::duration<double>(seconds));
  wordsDue_.emplace(due, WordDue{r.name, r.number, r.frame.relay->strikes()});
}

void RoomHost::closeOverdueWords(std::chrono::steady_clock::time_point now) {
  while (!wordsDue_.empty() && wordsDue_.begin()->first <= now) {
    const WordDue w = wordsDue_.begin()->second;
    wordsDue_.erase(wordsDue_.begin());
    auto it = rooms_.find(w.room);
    if (it == rooms_.end() || it->second->number != w.number) continue;
    Room& r = *it->second;
    // Only the shot it was set for: a later strike has its own time.
    if (!r.frame.relay || r.frame.relay->strikes() != w.strike || !r.frame.relay->owesWord()) continue;
    spdlog::warn("room: a shooter in {} never said how its shot ended; the referee's end stands", loggable(r.name));
    RefereedRelay::Outs outs;
    r.frame.relay->closeOwed(outs);
    deliver(r, outs);
  }
}

void RoomHost::expireAwaySeats(std::chrono::steady_clock::time_point now) {
  const auto grace = seatGrace();
  std::vector<std::string> names;
  for (const auto& [name, r] : rooms_)
    for (const auto& a : r->away)
      if (now - a.since >= grace) names.push_back(name);
  for (const auto& name : names) {
    auto it = rooms_.find(name);
    if (it == rooms_.end()) continue;
    Room& r = *it->second;
    auto a = std::find_if(r.away.begin(), r.away.end(), [&](const Room::Away& s) { return now - s.since >= grace; });
    if (a == r.away.end()) continue;
    Room::Away gone = *a;
    r.away.erase(a);
    spdlog::info("room: {} did not come back to {} in time", gone.account, loggable(r.name));
    if (r.players.empty() && !r.away.empty()) {
      r.forfeited = gone;  // the other may still come back
      continue;
    }
    if (r.players.empty() && r.forfeited) {
      // Neither came back: nobody's frame.
      r.forfeited.reset();
      if (r.frame.open)
        spdlog::info("room: nobody came back to a staked frame in {}; both stakes go back", loggable(r.name));
    }
    departed(r, gone.account, gone.actor);
  }
  nextAwayExpiry_ = std::chrono::steady_clock::time_point::max();
  for (const auto& [name, r] : rooms_)
    for (const auto& a : r->away) nextAwayExpiry_ = std::min(nextAwayExpiry_, a.since + grace);
}

void RoomHost::sendFrameState(Player& p, Room& r) {
  auto escrowState = [](const Room& room) {
    return room.frame.open ? "open" : room.frame.id.empty() ? "none" : "closed";
  };
  auto event = [](std::string text) {
    RoomMessage e;
    e.op = RoomOp::Event;
    e.code = kFrameState;
    e.actor = 0;
    wire::Value v(std::move(text));
    e.value.swap(v);
    return e;
  };
  if (!r.frame.refereed()) {
    nlohmann::json j = {{"refereed", false}, {"turn", nullptr}, {"escrow", escrowState(r)}};
    return send(p.peer, event(j.dump()));
  }
  struct Seen {
    rules::TableState table;
    int shooter = 0;
    bool inHand = false;
  };
  refereeWorker_.run([this, referee = r.frame.referee, peer = p.peer, connection = p.connection, name = r.name,
                      number = r.number, escrowState, event]() -> std::function<void()> {
    Seen seen{referee->table(), referee->shooter(), referee->cueBallInHand()};
    return [this, seen, peer, connection, name, number, escrowState, event] {
      Player* q = find(peer, connection);
      auto it = rooms_.find(name);
      if (!q || it == rooms_.end() || it->second->number != number || q->room != it->second.get()) return;
      const Room& room = *it->second;
      auto actorOf = [&](int seat) -> nlohmann::json {
        const std::string& account = room.frame.seats[static_cast<std::size_t>(seat)];
        if (account.empty()) return nullptr;
        for (const Player* x : room.players)
          if (x->accountId == account) return x->actor;
        for (const auto& a : room.away)
          if (a.account == account) return a.actor;
        return nullptr;
      };
      nlohmann::json balls = nlohmann::json::array();
      for (std::size_t n = 0; n < rules::kBallCount; ++n) {
        const Vector3 b = seen.table.positions[n];
        balls.push_back({{"x", b.x}, {"y", b.y}, {"z", b.z}, {"potted", seen.table.potted[n]}});
      }
      nlohmann::json groups = nullptr;
      if (seen.table.groupsAssigned) {
        const int solids = seen.table.shooterOwnsSolids ? seen.shooter : 1 - seen.shooter;
        groups = {{"solids", actorOf(solids)}, {"stripes", actorOf(1 - solids)}};
      }
      nlohmann::json j = {{"refereed", true},
                          {"balls", std::move(balls)},
                          {"turn", actorOf(seen.shooter)},
                          {"groups", std::move(groups)},
                          {"cueBallInHand", seen.inHand},
                          {"breakPlayed", !seen.table.breakShot},
                          {"escrow", escrowState(room)}};
      send(q->peer, event(j.dump()));
    };
  });
}

// With lobbyKeys {map}, the properties {map, score} come out as {map}. It works on a full set at
// creation and on just the changed ones in SetProperties.
wire::Properties RoomHost::lobbyVisible(const Room& r, const wire::Properties& p) const {
  wire::Properties out;
  for (const auto& [k, v] : p)
    if (std::find(r.lobbyKeys.begin(), r.lobbyKeys.end(), k) != r.lobbyKeys.end()) out[k] = v;
  return out;
}

void RoomHost::handle(Player& p, RoomMessage& m) {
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
      p.waiting = true;
      lobby_.ask<std::optional<LobbyListing>>(
          [expected = m.properties, max = m.maxPlayers](LobbyDirectory& l) { return l.claimRandom(expected, max); },
          [this, peer = p.peer, connection = p.connection, before = roomsMade_,
           expected = m.properties](std::optional<LobbyListing> claimed) {
            joinClaimed(peer, connection, before, expected, std::move(claimed));
          });
      return;
    }
    case RoomOp::CreateRoom: {
      if (p.room) return fail(p, m.op, "already in a room");
      if (m.properties.size() > wire::kMaxProperties) return fail(p, m.op, "too many properties");
      if (m.name.empty() && placement_.ports.size() > 1) {
        // A name of our choosing, so that it lands on the host with the fewest players.
        auto target = placement_.leastLoaded();
        do m.name = randomHex(8);
        while (placement_.hostFor(m.name) != target || (target == index_ && rooms_.count(m.name)));
      }
      if (!m.name.empty() && placement_.hostFor(m.name) != index_)
        return redirect(p, placement_.hostFor(m.name), m.name);
      // Admission first: nothing else said to a stranger may tell whether the pair is playing.
      if (!admits(m.name, p.accountId)) return fail(p, m.op, "NotInvited");
      if (!m.name.empty() && rooms_.count(m.name)) return fail(p, m.op, "GameIdAlreadyExists");
      Room& r = createRoom(m.name, m.visible, m.maxPlayers);
      r.properties = m.properties;
      r.lobbyKeys = m.lobbyKeys;
      return openRoom(p, r, m.op, lobbyVisible(r, r.properties));
    }
    case RoomOp::JoinOrCreate: {
      if (p.room) return fail(p, m.op, "already in a room");
      if (m.name.empty()) return fail(p, m.op, "a room name is required");
      if (placement_.hostFor(m.name) != index_) return redirect(p, placement_.hostFor(m.name), m.name);
      if (!admits(m.name, p.accountId)) return fail(p, m.op, "NotInvited");
      auto it = rooms_.find(m.name);
      if (it == rooms_.end()) return openRoom(p, createRoom(m.name, m.visible, m.maxPlayers), m.op, {});
      if (it->second->opening) return waitForRoom(p, *it->second, m);
      if (rejoin(p, *it->second)) return;
      if (it->second->seated() >= it->second->maxPlayers) return fail(p, m.op, "GameFull");
      lobby_.post([name = it->first](LobbyDirectory& l) { l.joined(name); });
      return enter(p, *it->second, false);
    }
    case RoomOp::JoinRoom: {
      if (p.room) return fail(p, m.op, "already in a room");
      if (placement_.hostFor(m.name) != index_) return redirect(p, placement_.hostFor(m.name), m.name);
      if (!admits(m.name, p.accountId)) return fail(p, m.op, "NotInvited");
      auto it = rooms_.find(m.name);
      if (it == rooms_.end()) {
        // Perhaps another daemon's.
        p.waiting = true;
        lobby_.ask<std::optional<std::string>>(
            [name = m.name](LobbyDirectory& l) { return l.nodeOf(name); },
            [this, peer = p.peer, connection = p.connection, request = m](std::optional<std::string> holder) mutable {
              Player* q = find(peer, connection);
              if (!q) return;
              if (holder && *holder != node_ && redirectTo(*q, *holder, request.name)) return resume(*q);
              q->waiting = false;
              // Opened here meanwhile: joined as if it had been there at once.
              if (rooms_.count(request.name))
                handle(*q, request);
              else
                fail(*q, request.op, "GameDoesNotExist");
              if (!q->waiting) resume(*q);
            });
        return;
      }
      if (it->second->opening) return waitForRoom(p, *it->second, m);
      if (rejoin(p, *it->second)) return;
      if (it->second->seated() >= it->second->maxPlayers) return fail(p, m.op, "GameFull");
      lobby_.post([name = it->first](LobbyDirectory& l) { l.joined(name); });
      return enter(p, *it->second, false);
    }
    case RoomOp::SetProperties: {
      if (!p.room) return fail(p, m.op, "not in a room");
      Room& r = *p.room;
      wire::Properties merged = r.properties;
      for (auto& [k, v] : m.properties) merged[k] = v;
      if (merged.size() > wire::kMaxProperties) return fail(p, m.op, "too many properties");
      RoomMessage c;
      c.op = RoomOp::PropertiesChanged;
      c.properties = m.properties;
      const auto bytes = wire::encode(c);
      // Fanned out like an event, so held to the same allowance.
      if (!allowRelay(p, m.op, bytes.size())) return;
      r.properties = std::move(merged);
      if (r.visible)
        lobby_.post([name = r.name, listed = lobbyVisible(r, m.properties)](LobbyDirectory& l) {
          l.setProperties(name, listed);
        });
      for (Player* q : r.players) sendBytes(q->peer, bytes);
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
      // Only the daemon says the stakes moved.
      if (m.code == wire::room_event::kStakeTaken || m.code == wire::room_event::kStakeSettled) {
        ++dropped_;
        return;
      }
      const auto bytes = wire::encode(e);
      if (!allowRelay(p, m.op, bytes.size())) return;
      if (p.room->frame.relaying() && RefereedRelay::plays(e.code)) return relayRefereed(p, *p.room, e);
      // To the others only, never cached: a later joiner sees nothing of it.
      for (Player* q : p.room->players)
        if (q != &p) sendBytes(q->peer, bytes);
      stakeEvent(p, e.code, e.value);
      return;
    }
    default:
      // Daemon-to-client kinds sent the other way.
      ++dropped_;
      return;
  }
}

void RoomHost::stakeEvent(Player& p, std::uint8_t code, const wire::Value& content) {
  if (!stakes_.escrow || !p.room) return;
  Room& r = *p.room;
  namespace ev = wire::room_event;
  if (code == ev::kReady || code == ev::kRematch) {
    if (r.frame.open) return;  // a frame under way: its result comes first
    if (std::find(r.frame.ready.begin(), r.frame.ready.end(), p.accountId) == r.frame.ready.end())
      r.frame.ready.push_back(p.accountId);
    return openFrame(r);
  }
  if (code != ev::kSenderWon && code != ev::kSenderLost) return refereeEvent(p, r, code, content);
  // The referee's result is the one that counts; the players' claims are not believed.
  if (r.frame.refereed() || !r.frame.open) return;
  if (!r.frame.referee && !r.frame.unfollowed)
    spdlog::info("room: a frame in {} had no rack to referee; the players' word decides it", loggable(r.name));
  // Unrefereed, the result is the players' word: one's own "I lost", or the other's "I won".
  // The first result counts. A player who stopped the refereeing does not win by its word.
  if (code == ev::kSenderWon) {
    if (p.accountId == r.frame.blamed) return;
    return settleFrame(r, p.accountId);
  }
  for (Player* q : r.players)
    if (q != &p) return settleFrame(r, q->accountId);
  if (!r.away.empty()) settleFrame(r, r.away.front().account);
}

void RoomHost::refereeEvent(Player& p, Room& r, std::uint8_t code, const wire::Value& content) {
  namespace re = referee_event;
  auto& f = r.frame;
  if (code == re::kRack) {
    // The owner's, before the break; a rack sent during play would move the balls under it.
    if (r.players.size() != 2 || r.players[0] != &p || (f.open && f.struck)) return;
    int table = 0;
    if (auto it = r.properties.find(wire::kTableProperty); it != r.properties.end())
      if (const auto* t = std::get_if<std::int32_t>(&it->second)) table = *t;
    auto referee = FrameReferee::fromRack(content, table);
    f.resetReferee();
    if (!referee) return unfollowed(r, "a rack that is none", p.accountId);
    // The seats are told apart by account: one account on both has nothing to win from itself.
    if (r.players[0]->accountId == r.players[1]->accountId) return unfollowed(r, "one account on both seats");
    f.referee = std::make_shared<FrameReferee>(std::move(*referee));
    f.seats = {r.players[0]->accountId, r.players[1]->accountId};
    f.relay.emplace();
    return;
  }
  if (!f.refereed() || !f.open) return;  // nothing at stake: nothing to judge
  const int seat = seatOf(r, p);
  if (seat < 0) return;
  refereeMove(r, seat, code, content);
}

int RoomHost::seatOf(const Room& r, const Player& p) const {
  return p.accountId == r.frame.seats[0] ? 0 : p.accountId == r.frame.seats[1] ? 1 : -1;
}

void RoomHost::relayRefereed(Player& p, Room& r, wire::RoomMessage& e) {
  const int seat = seatOf(r, p);
  if (seat < 0) return;
  RefereedRelay::Outs outs;
  r.frame.relay->event(seat, e.code, std::move(e.value), outs);
  deliver(r, outs);
  if (r.frame.relay && !r.frame.relay->holding())
    unfollowed(r, "more events during a judgement than a shot sends", p.accountId);
}

void RoomHost::deliver(Room& r, RefereedRelay::Outs& outs) {
  if (r.frame.relay)
    if (std::string why = r.frame.relay->takeCorrection(); !why.empty())
      spdlog::warn("room: the referee puts a shot's end right in {}: {}", loggable(r.name), why);
  auto playerAt = [&](int seat) -> Player* {
    if (seat < 0 || seat > 1) return nullptr;
    for (Player* q : r.players)
      if (q->accountId == r.frame.seats[static_cast<std::size_t>(seat)]) return q;
    return nullptr;
  };
  for (auto& o : outs) {
    if (o.to == RefereedRelay::kReferee) {
      if (r.frame.refereed() && r.frame.open) refereeMove(r, o.from, o.code, o.content);
      continue;
    }
    Player* to = playerAt(o.to);
    if (!to) continue;
    RoomMessage m;
    m.op = RoomOp::Event;
    m.code = o.code;
    m.actor = 0;
    if (Player* from = playerAt(o.from))
      m.actor = from->actor;
    else if (o.from >= 0 && o.from <= 1)
      // The close of an away striker's shot comes from its seat, as the striker's own would.
      for (const auto& a : r.away)
        if (a.account == r.frame.seats[static_cast<std::size_t>(o.from)]) m.actor = a.actor;
    m.value.swap(o.content);
    sendBytes(to->peer, wire::encode(m));
  }
}

void RoomHost::refereeMove(Room& r, int seat, std::uint8_t code, const wire::Value& content) {
  namespace re = referee_event;
  auto& f = r.frame;
  auto nothingBack = [] { return std::function<void()>{}; };
  switch (code) {
    case re::kCueBallPlaced:
      return refereeWorker_.run([referee = f.referee, seat, content, nothingBack] {
        referee->placed(seat, content);
        return nothingBack();
      });
    case re::kPocketCalled:
      return refereeWorker_.run([referee = f.referee, seat, content, nothingBack] {
        referee->pocketCalled(seat, content);
        return nothingBack();
      });
    case re::kTurnPassed:
      return refereeWorker_.run([referee = f.referee, seat, nothingBack] {
        referee->turnPassed(seat);
        return nothingBack();
      });
    case re::kStrike: {
      // A device strikes once a shot has come to rest: more at once is no honest play.
      if (f.judging >= stakes_.judgeQueuedShots)
        return unfollowed(r, "more strikes at once than the judge takes", f.seats[static_cast<std::size_t>(seat)]);
      if (!f.strikes) {
        const double perSecond = stakes_.judgeStrikesPerMinute / 60;
        f.strikes.emplace(perSecond, std::max(5.0, 5 * perSecond));  // five seconds' worth at once
      }
      if (!f.strikes->take())
        return unfollowed(r, "more strikes a minute than the referee takes", f.seats[static_cast<std::size_t>(seat)]);
      f.struck = true;
      ++f.judging;
      refereeWorker_.run([this, referee = f.referee, seat, content, max = stakes_.judgeMaxSeconds, name = r.name,
                          number = r.number]() -> std::function<void()> {
        auto call = referee->strike(seat, content, max);
        return
            [this, referee, seat, call = std::move(call), name, number] { judged(name, number, referee, seat, call); };
      });
      return;
    }
    default:
      return;
  }
}

void RoomHost::judged(const std::string& room, std::uint64_t number, const std::shared_ptr<FrameReferee>& referee,
                      int seat, const FrameReferee::Call& call) {
  auto it = rooms_.find(room);
  if (it == rooms_.end() || it->second->number != number) return;
  Room& r = *it->second;
  if (r.frame.referee != referee || !r.frame.refereed()) return;  // a frame since over
  --r.frame.judging;
  if (call.kind == FrameReferee::Call::Lost)
    return unfollowed(r, call.why, r.frame.seats[static_cast<std::size_t>(seat)]);
  RefereedRelay::Outs outs;
  if (call.kind == FrameReferee::Call::Ignored) {
    if (r.frame.relay) r.frame.relay->release(outs);
    r.frame.relay.reset();
    return deliver(r, outs);
  }
  if (call.kind == FrameReferee::Call::Played) {
    if (r.frame.relay) r.frame.relay->judged(call.judgement, call.next, outs);
    deliver(r, outs);
    return expectWord(r, call.judgement);
  }
  const std::string winner = r.frame.seats[static_cast<std::size_t>(call.winner)];
  spdlog::info("room: the referee gives a frame in {} to {}", loggable(r.name), winner);
  // The relay lives on past the settlement: it still puts the shooter's last word right.
  std::optional<RefereedRelay> relay = std::move(r.frame.relay);
  const auto seats = r.frame.seats;
  settleFrame(r, winner);
  r.frame.seats = seats;
  if (relay) {
    relay->won(call.judgement, call.winner, outs);
    r.frame.relay = std::move(relay);
  }
  deliver(r, outs);
  expectWord(r, call.judgement);
}

void RoomHost::unfollowed(Room& r, const std::string& why, const std::string& blamed) {
  if (r.frame.unfollowed) return;
  r.frame.unfollowed = true;
  r.frame.blamed = blamed;
  if (r.frame.relay && !r.frame.relay->decided()) {
    RefereedRelay::Outs outs;
    r.frame.relay->release(outs);
    r.frame.relay.reset();
    deliver(r, outs);
  }
  spdlog::warn("room: the referee cannot follow a frame in {} ({}); the players' word decides it", loggable(r.name),
               why);
}

void RoomHost::openFrame(Room& r) {
  if (r.frame.open || r.players.size() != 2) return;
  for (Player* q : r.players)
    if (std::find(r.frame.ready.begin(), r.frame.ready.end(), q->accountId) == r.frame.ready.end()) return;
  r.frame.ready.clear();
  // The last frame's, kept for its shooter's last word; a rack sent before the start stays.
  if (r.frame.relay && r.frame.relay->decided()) r.frame.relay.reset();
  std::optional<std::int64_t> fee;
  if (auto it = r.properties.find(wire::kTableProperty); it != r.properties.end() && stakes_.fee)
    if (const auto* table = std::get_if<std::int32_t>(&it->second)) fee = stakes_.fee(*table);
  if (!fee || *fee <= 0) {
    spdlog::info("room: a frame in {} starts with no stake (no table with a fee)", loggable(r.name));
    return;
  }
  r.frame.open = true;
  r.frame.id = randomHex(16);
  const std::string a = r.players[0]->accountId, b = r.players[1]->accountId;
  stakeWorker_.ask(
      [escrow = stakes_.escrow, id = r.frame.id, a, b, stake = *fee] {
        try {
          return escrow->open(id, a, b, stake);
        } catch (const LedgerRefused& e) {
          spdlog::info("escrow: frame {} not staked: {}", id, e.code);
          return false;
        }
      },
      [this, to = Connections{{r.players[0]->peer, r.players[0]->connection},
                              {r.players[1]->peer, r.players[1]->connection}}](bool opened) {
        if (opened) tellCoins(to, wire::room_event::kStakeTaken);
      });
}

void RoomHost::settleFrame(Room& r, const std::string& winner) {
  // The next frame is racked again.
  r.frame.resetReferee();
  if (!r.frame.open) return;
  r.frame.open = false;
  Connections to;
  for (Player* q : r.players) to.emplace_back(q->peer, q->connection);
  // After the opening on the same worker: a refused opening leaves nothing to settle.
  stakeWorker_.ask([escrow = stakes_.escrow, id = r.frame.id,
                    winner] { return winner.empty() ? escrow->refund(id) : escrow->settle(id, winner); },
                   [this, to = std::move(to)](bool moved) {
                     if (moved) tellCoins(to, wire::room_event::kStakeSettled);
                   });
}

void RoomHost::tellCoins(const Connections& to, std::uint8_t code) {
  RoomMessage e;
  e.op = RoomOp::Event;
  e.code = code;
  e.actor = 0;
  e.value = std::int32_t{1};
  const auto bytes = wire::encode(e);
  for (const auto& [peer, connection] : to)
    if (Player* q = find(peer, connection)) sendBytes(q->peer, bytes);
}

}  // namespace rl::server
