/*
 * Runs the chat hosts of one daemon and the hub that joins them. Packets reach onReceive on a
 * host's own thread, which decodes them and lets handle act on that host's maps; those maps have
 * no lock because only that thread uses them. Whatever concerns another host goes to the hub,
 * which leaves a note in that host's inbox, and the host turns its notes into packets in
 * serveNotes. Status changes run from tellHub through hostView and the presence back to every
 * inbox, so even the host where the change began hears of it as a note.
 */
#include "server/chat/ChatService.h"

#include <enet/enet.h>
#include <spdlog/spdlog.h>

#include <algorithm>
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
// Compared with names already held plus names asked for, repeats included: with 30 held, a request
// naming 3 is refused even if those 3 are among the 30.
constexpr std::size_t kMaxChannelsPerUser = 32;
}  // namespace

// The number of inboxes is fixed here, which is why push and take may index inboxes_ without a
// lock on the vector.
ChatHub::ChatHub(std::size_t hosts) {
  for (std::size_t i = 0; i < hosts; ++i) inboxes_.push_back(std::make_unique<Inbox>());
  presence_->setListener(this);
}

// deliver and poll read shared_ without m_, so the exchange has to be over before the host threads
// start.
void ChatHub::usePresence(std::unique_ptr<Presence> presence) {
  std::lock_guard g(m_);
  presence_ = std::move(presence);
  presence_->setListener(this);
  shared_ = presence_->shared();
}

// m_ is held across both steps so that two hosts changing one user announce in the order they
// changed views_; otherwise an older result could be announced last. With status 1 on host 0 and 2
// on host 1 the user is at 2, and falls to 1 when host 1 sends nullopt.
void ChatHub::hostView(std::size_t host, const std::string& user, std::optional<int> status) {
  std::lock_guard g(m_);
  // The daemon's view: any host's online connection wins, as on one host.
  int best = wire::kStatusOffline;
  {
    std::unique_lock v(viewsM_);
    if (status) {
      views_[user][host] = *status;
    } else if (auto it = views_.find(user); it != views_.end()) {
      it->second.erase(host);
      if (it->second.empty()) views_.erase(it);
    }
    if (auto it = views_.find(user); it != views_.end())
      for (const auto& [h, s] : it->second) best = std::max(best, s);
  }
  presence_->announce(user, best);
}

int ChatHub::status(const std::string& user) {
  std::lock_guard g(m_);
  return presence_->status(user);
}

// viewsM_ is released before m_ is taken, because the lock order is m_ first. Both halves can
// apply to one message, since the recipient may be connected here and on another daemon too.
void ChatHub::deliver(const std::string& from, const std::string& to, const std::string& text) {
  {
    std::shared_lock v(viewsM_);
    route(from, to, text);
  }
  if (!shared_) return;
  std::lock_guard g(m_);
  presence_->deliver(from, to, text);
}

// Leaves one note per host, not per connection; tellAccount spreads it over the connections there.
// A recipient with no view on this daemon gets nothing from here.
void ChatHub::route(const std::string& from, const std::string& to, const std::string& text) {
  auto it = views_.find(to);
  if (it == views_.end()) return;
  for (const auto& [host, status] : it->second) push(host, {Note::Private, from, to, {}, text, 0});
}

// The count is the host's new total, not a difference. With two hosts at {3, 0}, host 0 reporting
// 0 makes {0, 0} and the channel is erased.
void ChatHub::setSubscribers(std::size_t host, const std::string& channel, std::size_t count) {
  std::unique_lock g(channelsM_);
  auto it = channels_.find(channel);
  if (it == channels_.end()) {
    if (count == 0) return;
    it = channels_.emplace(channel, std::vector<std::size_t>(inboxes_.size())).first;
  }
  it->second[host] = count;
  // Names are the clients' to choose: a channel nobody holds any more must not stay.
  if (std::all_of(it->second.begin(), it->second.end(), [](std::size_t n) { return n == 0; })) channels_.erase(it);
}

std::size_t ChatHub::subscribers(const std::string& channel) {
  std::shared_lock g(channelsM_);
  auto it = channels_.find(channel);
  if (it == channels_.end()) return 0;
  std::size_t sum = 0;
  for (auto n : it->second) sum += n;
  return sum;
}

std::size_t ChatHub::channels() {
  std::shared_lock g(channelsM_);
  return channels_.size();
}

void ChatHub::publish(std::size_t host, const std::string& channel, const std::string& from, const std::string& text) {
  std::shared_lock g(channelsM_);
  auto it = channels_.find(channel);
  if (it == channels_.end()) return;
  for (std::size_t h = 0; h < it->second.size(); ++h)
    if (h != host && it->second[h] > 0) push(h, {Note::Channel, from, {}, channel, text, 0});
}

// Waiting for m_ would stall this host's connections behind another's work. A skipped turn costs
// little, as each host tries again after its next service pass.
void ChatHub::poll() {
  if (!shared_) return;
  std::unique_lock g(m_, std::try_to_lock);
  if (g.owns_lock()) presence_->poll();
}

// The caller must pass an empty vector, since the swap leaves its old contents in the inbox. The
// atomic spares idle passes the lock; a note pushed just after the check is found on the next
// call.
void ChatHub::take(std::size_t host, std::vector<Note>& out) {
  Inbox& in = *inboxes_[host];
  if (in.waiting.load(std::memory_order_acquire) == 0) return;
  std::lock_guard g(in.m);
  out.swap(in.notes);
  in.waiting.store(0, std::memory_order_release);
}

// At the cap of 65536 the new note is the one lost and counted, while those already waiting keep
// their order.
void ChatHub::push(std::size_t host, Note n) {
  Inbox& in = *inboxes_[host];
  std::lock_guard g(in.m);
  // A host that falls behind would otherwise hold every other host's traffic for it.
  if (in.notes.size() >= kInboxCap) {
    ++overflowed_;
    return;
  }
  in.notes.push_back(std::move(n));
  in.waiting.store(in.notes.size(), std::memory_order_release);
}

// The hub does not know who watches whom, so every host gets the note and tellWatchers discards it
// where nobody does.
void ChatHub::statusChanged(const std::string& user, int status) {
  for (std::size_t h = 0; h < inboxes_.size(); ++h) push(h, {Note::Status, user, {}, {}, {}, status});
}

// Calls route and not deliver: poll already holds m_, which deliver would lock again, and deliver
// would also pass the message back to the presence.
void ChatHub::privateMessage(const std::string& from, const std::string& to, const std::string& text) {
  // From another daemon, while polling.
  std::shared_lock v(viewsM_);
  route(from, to, text);
}

ChatService::ChatService(const std::string& bindAddress, std::uint16_t port, const TokenSigner& signer,
                         const EnetLimits& limits, std::size_t hosts, std::uint16_t morePorts)
    : hub_(std::max<std::size_t>(hosts, 1)) {
  for (std::size_t i = 0; i < std::max<std::size_t>(hosts, 1); ++i) {
    // With port 7000, morePorts 7100 and three hosts the ports are 7000, 7100 and 7101. The bound
    // port is read back below because a 0 here lets the system choose.
    auto p = i == 0 ? port : morePorts == 0 ? std::uint16_t{0} : static_cast<std::uint16_t>(morePorts + i - 1);
    hosts_.push_back(std::make_unique<ChatHost>(bindAddress, p, signer, limits, hub_, i));
    ports_.push_back(hosts_.back()->port());
  }
}

// Every host thread ends before any member is destroyed; hosts_ then goes before hub_, to which
// the hosts hold references.
ChatService::~ChatService() { stop(); }

void ChatService::start() {
  for (auto& h : hosts_) h->start();
}

void ChatService::stop() {
  for (auto& h : hosts_) h->stop();
}

// Channels come from the hub, since one with subscribers on two hosts would count twice in a sum
// over hosts.
ChatStats ChatService::stats() const {
  ChatStats sum;
  for (const auto& h : hosts_) {
    auto s = h->stats();
    sum.dropped += s.dropped;
    sum.rateLimited += s.rateLimited;
    sum.overfull += s.overfull;
    sum.users += s.users;
  }
  sum.overflowed = hub_.overflowed();
  sum.channels = hub_.channels();
  return sum;
}

// One connection's state, owned by users_. byAccount_, watchers_ and channels_ hold plain pointers
// to it, so those must go before it is freed.
struct ChatHost::User {
  ENetPeer* peer = nullptr;
  std::string accountId;
  bool authed = false;
  std::chrono::steady_clock::time_point connectedAt, lastHeard;
  std::optional<std::chrono::steady_clock::time_point> refusedAt;
  // Connected clients count as online until they say otherwise.
  std::int32_t status = wire::kStatusOnline;
  // The reverse of the host's channels_ and watchers_, so that a disconnect finds its entries
  // without searching those maps.
  std::set<std::string> channels, watching;
  // A status change is a write and a notification to every daemon on PostgreSQL, and a watch
  // request answers with a status per name: both are bounded like messages.
  std::optional<TokenBucket> messages, deliveries, statusChanges, friendRequests;
  std::chrono::steady_clock::time_point toldRateLimited;
  TokenBucket errorReplies{2, 5};  // answers to garbage, so they cannot become a flood themselves
};

ChatHost::ChatHost(const std::string& bindAddress, std::uint16_t port, const TokenSigner& signer,
                   const EnetLimits& limits, ChatHub& hub, std::size_t index)
    : signer_(signer), limits_(limits), perAddress_(limits.peersPerAddress), hub_(hub), index_(index) {
  host_ = createServiceHost("chat service", bindAddress, port, limits, port_);
  queue_ = std::make_unique<PeerSendQueue>(host_, limits.chatQueueBytes);
}

ChatHost::~ChatHost() {
  stop();
  if (host_) enet_host_destroy(host_);
}

void ChatHost::start() {
  loop_.start([this] { run(); });
}

void ChatHost::stop() { loop_.stop(); }

// Reads atomics only, so other threads may call it while the loop changes users_.
ChatStats ChatHost::stats() const {
  ChatStats s;
  s.dropped = dropped_.load();
  s.rateLimited = rateLimited_.load();
  s.overfull = overfull_.load();
  s.users = userCount_.load();
  return s;
}

void ChatHost::run() {
  PeerEvents events;
  events.connected = [this](ENetPeer* peer) {
    queue_->connected(peer);
    auto u = std::make_unique<User>();
    u->peer = peer;
    u->connectedAt = std::chrono::steady_clock::now();
    // Four seconds' worth at once, then the steady rate.
    u->messages.emplace(limits_.messagesPerSecond, 4.0 * limits_.messagesPerSecond, u->connectedAt);
    // withinRate dereferences these optional buckets unchecked, so all four are filled before the
    // user enters users_. A limit of 50 a second starts with 200 to spend.
    u->deliveries.emplace(limits_.deliveriesPerSecond, 4.0 * limits_.deliveriesPerSecond, u->connectedAt);
    u->statusChanges.emplace(limits_.statusChangesPerSecond, 4.0 * limits_.statusChangesPerSecond, u->connectedAt);
    u->friendRequests.emplace(limits_.friendRequestsPerSecond, 4.0 * limits_.friendRequestsPerSecond, u->connectedAt);
    // A refused connection is still recorded in users_: refusedAt makes handle ignore its Auth,
    // and onDisconnect cleans it up like the others.
    if (!perAddress_.add(peer)) {
      ChatMessage r;
      r.op = ChatOp::AuthFailed;
      r.text = "TooManyConnections";
      send(peer, r);
      u->refusedAt = u->connectedAt;
    }
    users_[peer] = std::move(u);
    makeRoomForNewSources(
        "chat", peer, users_, perAddress_,
        [](const User& c) {
          // Before sign-in the connect time counts, not lastHeard, which any packet renews, even a
          // malformed one.
          return PeerStanding{c.authed ? Standing::Idle : Standing::Unauthenticated,
                              c.authed ? c.lastHeard : c.connectedAt};
        },
        [this](ENetPeer* gone) { onDisconnect(gone); });
  };
  events.received = [this](ENetPeer* peer, const std::uint8_t* data, std::size_t size) { onReceive(peer, data, size); };
  events.disconnected = [this](ENetPeer* peer) { onDisconnect(peer); };
  events.everySecond = [this](std::chrono::steady_clock::time_point now) {
    dropUnauthenticated(users_, now);
    dropStalled("chat", users_, [this](ENetPeer* peer) { onDisconnect(peer); });
  };
  // Polling first lets notes from other daemons go out in the same pass. Overfull peers are looked
  // for after those sends, and the user count is taken once they are gone.
  events.afterEachService = [this] {
    hub_.poll();
    serveNotes();
    dropOverfullPeers();
    userCount_ = users_.size();
  };
  serviceLoop(host_, loop_.running(), events);
  // ENet raises no disconnect event for this call, so onDisconnect does not alter users_ during
  // the loop.
  for (auto& [peer, u] : users_) enet_peer_disconnect_now(peer, 0);
  users_.clear();
  byAccount_.clear();
  watchers_.clear();
  channels_.clear();
  enet_host_flush(host_);
}

void ChatHost::send(ENetPeer* peer, const ChatMessage& m) { queue_->send(peer, wire::kChatChannel, wire::encode(m)); }

// Kept apart from send because onDisconnect erases from the maps that tellWatchers and tellChannel
// walk while sending.
void ChatHost::dropOverfullPeers() {
  overfull_ += queue_->dropOverfull("chat", users_, [this](ENetPeer* peer) { onDisconnect(peer); });
}

void ChatHost::fail(User& u, ChatOp op, const std::string& why) {
  ChatMessage m;
  m.op = ChatOp::Error;
  m.failedOp = op;
  m.text = why;
  send(u.peer, m);
}

// Works from byAccount_, so callers update that map first, on sign-in as well as on disconnect.
void ChatHost::tellHub(const std::string& accountId) {
  // With several connections the most recent status setter is not tracked; any online one wins.
  auto [b, e] = byAccount_.equal_range(accountId);
  // Not the same as offline: nullopt removes the host from views_, while an account that set
  // itself offline stays there and still receives private messages.
  if (b == e) return hub_.hostView(index_, accountId, std::nullopt);
  std::int32_t best = wire::kStatusOffline;
  for (auto it = b; it != e; ++it) best = std::max(best, it->second->status);
  hub_.hostView(index_, accountId, best);
}

void ChatHost::serveNotes() {
  notes_.clear();
  hub_.take(index_, notes_);
  for (const auto& n : notes_) switch (n.kind) {
      case ChatHub::Note::Status:
        tellWatchers(n.user, n.status);
        break;
      case ChatHub::Note::Private:
        tellAccount(n.user, n.to, n.text);
        break;
      case ChatHub::Note::Channel:
        tellChannel(n.channel, n.user, n.text);
        break;
    }
}

void ChatHost::tellWatchers(const std::string& user, int status) {
  auto it = watchers_.find(user);
  if (it == watchers_.end()) return;
  ChatMessage m;
  m.op = ChatOp::StatusUpdate;
  m.user = user;
  m.status = status;
  for (User* w : it->second) send(w->peer, m);
}

void ChatHost::tellAccount(const std::string& from, const std::string& to, const std::string& text) {
  ChatMessage r;
  r.op = ChatOp::PrivateMessage;
  r.user = from;
  r.text = text;
  auto [b, e] = byAccount_.equal_range(to);
  for (auto it = b; it != e; ++it) send(it->second->peer, r);
}

// Serves local publishes and notes from other hosts alike. A publisher must be subscribed, so it
// gets its own message back.
void ChatHost::tellChannel(const std::string& channel, const std::string& from, const std::string& text) {
  auto it = channels_.find(channel);
  if (it == channels_.end()) return;
  ChatMessage r;
  r.op = ChatOp::ChannelMessage;
  r.channel = channel;
  r.user = from;
  r.text = text;
  for (User* s : it->second) send(s->peer, r);
}

bool ChatHost::withinRate(User& u, ChatOp op, std::size_t deliveries) {
  auto now = std::chrono::steady_clock::now();
  bool within = false;
  switch (op) {
    case ChatOp::SetStatus:
      within = u.statusChanges->take(1, now);
      break;
    case ChatOp::AddFriends:
    case ChatOp::RemoveFriends:
      within = u.friendRequests->take(1, now);
      break;
    default:
      // Publishing to 50 subscribers costs one message and 50 deliveries. A message refused for
      // its fan-out has already spent its message token.
      within = u.messages->take(1, now) && u.deliveries->take(static_cast<double>(deliveries), now);
      break;
  }
  if (within) return true;
  ++rateLimited_;
  // Told once a second at most, so the refusals cannot become a flood of their own.
  if (now - u.toldRateLimited >= std::chrono::seconds(1)) {
    u.toldRateLimited = now;
    ChatMessage m;
    m.op = ChatOp::Error;
    m.failedOp = op;
    m.text = "RateLimited";
    send(u.peer, m);
  }
  return false;
}

void ChatHost::onReceive(ENetPeer* peer, const std::uint8_t* data, std::size_t size) {
  // What other hosts said first, so an answer here (a status asked for) is never followed by
  // an older note.
  serveNotes();
  auto it = users_.find(peer);
  if (it == users_.end()) return;
  auto m = wire::decodeChat(data, size);
  User& u = *it->second;
  u.lastHeard = std::chrono::steady_clock::now();
  if (!m) {
    ++dropped_;
    if (u.errorReplies.take()) {
      ChatMessage r;
      r.op = ChatOp::Error;
      // The raw first byte, which need not be a known op; an empty packet gives 0 without reading
      // data.
      r.failedOp = static_cast<ChatOp>(size ? data[0] : 0);
      r.text = "MalformedMessage";
      send(peer, r);
    }
    return;
  }
  if (!u.authed && m->op != ChatOp::Auth) {
    ++dropped_;
    return;
  }
  handle(u, *m);
}

// Reached from ENet's event and from the code that drops peers, so a peer already gone is ignored.
// The User is freed last, after every map pointing to it has let go.
void ChatHost::onDisconnect(ENetPeer* peer) {
  auto it = users_.find(peer);
  if (it == users_.end()) return;
  User* u = it->second.get();
  perAddress_.remove(peer);
  // A channel lives while it has subscribers; names are the clients' to choose, so a channel
  // kept after its last one would let connect-subscribe-leave grow memory without end.
  for (const auto& c : u->channels)
    if (auto ch = channels_.find(c); ch != channels_.end()) {
      ch->second.erase(u);
      hub_.setSubscribers(index_, c, ch->second.size());
      if (ch->second.empty()) channels_.erase(ch);
    }
  for (const auto& w : u->watching) {
    watchers_[w].erase(u);
    if (watchers_[w].empty()) watchers_.erase(w);
  }
  if (u->authed) {
    auto [b, e] = byAccount_.equal_range(u->accountId);
    // Other connections may share the account id, so the entry is matched by pointer; the erase
    // invalidates i, hence the break.
    for (auto i = b; i != e; ++i)
      if (i->second == u) {
        byAccount_.erase(i);
        break;
      }
    tellHub(u->accountId);
    spdlog::info("chat: {} disconnected", u->accountId);
  }
  users_.erase(it);
}

void ChatHost::handle(User& u, const ChatMessage& m) {
  switch (m.op) {
    case ChatOp::Auth: {
      if (u.authed) return fail(u, m.op, "already authenticated");
      if (u.refusedAt) {
        ++dropped_;  // one attempt per connection
        return;
      }
      auto id = signer_.verify(m.token, TokenKind::Room);
      ChatMessage r;
      // The account id comes from the verified token, and the username sent must equal it. The
      // version need only be present.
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
      tellHub(u.accountId);
      spdlog::info("chat: {} connected", u.accountId);
      return;
    }
    case ChatOp::Subscribe: {
      if (u.channels.size() + m.names.size() > kMaxChannelsPerUser) return fail(u, m.op, "too many channels");
      // All names are checked before any is added, so a refused request leaves no partial
      // subscription.
      for (const auto& c : m.names) {
        if (c.empty()) return fail(u, m.op, "empty channel name");
      }
      for (const auto& c : m.names) {
        u.channels.insert(c);
        auto& subscribers = channels_[c];
        // A repeated subscription changes no count, so the hub's exclusive lock is taken only for
        // a new one.
        if (subscribers.insert(&u).second) hub_.setSubscribers(index_, c, subscribers.size());
      }
      ChatMessage r;
      r.op = ChatOp::Subscribed;
      r.names = m.names;
      send(u.peer, r);
      return;
    }
    case ChatOp::Publish: {
      if (!u.channels.count(m.channel)) return fail(u, m.op, "not subscribed to " + m.channel);
      // The fan-out counts every host's subscribers, so spreading them does not lift the limit.
      if (!withinRate(u, m.op, hub_.subscribers(m.channel))) return;
      // Local subscribers are served directly; the hub skips this host, so nobody receives the
      // message twice.
      tellChannel(m.channel, u.accountId, m.text);
      hub_.publish(index_, m.channel, u.accountId, m.text);
      return;
    }
    case ChatOp::SetStatus:
      if (!withinRate(u, m.op)) return;
      u.status = m.status;
      tellHub(u.accountId);
      return;
    case ChatOp::AddFriends: {
      if (!withinRate(u, m.op)) return;
      // Bounds the statuses one request answers with, and the fan-out each status change meets.
      if (u.watching.size() + m.names.size() > limits_.watchedPerConnection)
        return fail(u, m.op, "too many watched users");
      for (const auto& f : m.names) {
        // A malformed id is passed over without an error, and the rest of the request still
        // counts.
        if (!isAccountId(f)) continue;
        u.watching.insert(f);
        watchers_[f].insert(&u);
        // The current status at once, 0 for someone not connected.
        ChatMessage r;
        r.op = ChatOp::StatusUpdate;
        r.user = f;
        r.status = hub_.status(f);
        send(u.peer, r);
      }
      return;
    }
    case ChatOp::RemoveFriends:
      if (!withinRate(u, m.op)) return;
      for (const auto& f : m.names) {
        u.watching.erase(f);
        // Uses find because indexing would create an empty entry for a name nobody watches.
        if (auto it = watchers_.find(f); it != watchers_.end()) {
          it->second.erase(&u);
          if (it->second.empty()) watchers_.erase(it);
        }
      }
      return;
    case ChatOp::SendPrivate: {
      // Checks the form of the id only; a well-formed one that is not connected brings the sender
      // no error. The PostgreSQL presence splits its notifications at spaces, so ids must hold
      // none.
      if (!isAccountId(m.user)) return fail(u, m.op, "no such user");
      if (!withinRate(u, m.op, 1)) return;
      // The sender is who authenticated, never who the text claims.
      hub_.deliver(u.accountId, m.user, m.text);
      return;
    }
    // Ops meant for clients, such as AuthOk, end here when a client sends them.
    default:
      ++dropped_;
      return;
  }
}

}  // namespace rl::server
