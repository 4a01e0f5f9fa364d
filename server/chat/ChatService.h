#pragma once
// The chat service over ENet: channels, online status, watched friends with status updates,
// private messages carrying the sender's authenticated account id. Several ENet hosts, each with
// its own thread and connections; what crosses hosts (statuses, private messages, channel
// messages) goes through the hub, which also holds the daemon's one presence.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/services/wire/ChatProtocol.h"
#include "server/chat/Presence.h"
#include "server/common/Crypto.h"
#include "server/common/EnetHost.h"
#include "server/common/PeerSendQueue.h"

struct _ENetHost;
struct _ENetPeer;

namespace rl::server {

struct ChatStats {
  std::uint64_t dropped = 0;
  std::uint64_t rateLimited = 0;  // messages refused for coming too fast
  std::uint64_t overflowed = 0;   // notes for a host that had more than ChatHub::kInboxCap waiting
  std::uint64_t overfull = 0;     // connections dropped for not taking what was sent to them
  std::size_t users = 0;
  std::size_t channels = 0;  // with at least one subscriber
};

// What the chat hosts of one daemon share. Thread-safe; the presence is only ever called with the
// hub's lock held, so it still sees one caller at a time.
class ChatHub : private Presence::Listener {
 public:
  static constexpr std::size_t kInboxCap = 1 << 16;
  struct Note {
    enum Kind : std::uint8_t { Status, Private, Channel } kind = Status;
    std::string user, to, channel, text;
    int status = 0;
  };

  explicit ChatHub(std::size_t hosts);
  void usePresence(std::unique_ptr<Presence> presence);
  // Host `host`'s view of `user`: its status over the connections there, or nullopt once the last
  // of them ended.
  void hostView(std::size_t host, const std::string& user, std::optional<int> status);
  int status(const std::string& user);
  void deliver(const std::string& from, const std::string& to, const std::string& text);
  void setSubscribers(std::size_t host, const std::string& channel, std::size_t count);
  std::size_t subscribers(const std::string& channel);  // over every host
  // To the subscribers on the other hosts; `host` delivers to its own.
  void publish(std::size_t host, const std::string& channel, const std::string& from, const std::string& text);
  // Lets the presence hand on what other daemons said; skipped while another host does it.
  void poll();
  void take(std::size_t host, std::vector<Note>& out);  // what waits for `host`, oldest first
  std::uint64_t overflowed() const { return overflowed_.load(); }
  std::size_t channels();

 private:
  void statusChanged(const std::string& user, int status) override;  // m_ held
  void privateMessage(const std::string& from, const std::string& to, const std::string& text) override;
  void push(std::size_t host, Note n);

  void route(const std::string& from, const std::string& to, const std::string& text);  // views_ locked

  struct Inbox {
    std::mutex m;
    std::vector<Note> notes;
    std::atomic<std::size_t> waiting{0};  // notes.size(), read without the lock
  };
  // Locks, always in this order: m_ (the presence), views_, an inbox. Private messages between
  // this daemon's users and channel messages never take m_, so the hosts do not queue on it.
  std::mutex m_;
  std::unique_ptr<Presence> presence_ = makeInProcessPresence();
  bool shared_ = false;  // the presence has other daemons behind it
  std::shared_mutex viewsM_;
  std::map<std::string, std::map<std::size_t, int>> views_;  // user -> host -> status there
  std::shared_mutex channelsM_;
  std::map<std::string, std::vector<std::size_t>> channels_;  // channel -> subscribers per host
  std::vector<std::unique_ptr<Inbox>> inboxes_;
  std::atomic<std::uint64_t> overflowed_{0};
};

class ChatHost {
 public:
  // Binds at once (port 0 picks a free one); throws std::runtime_error when it cannot.
  // A connection with more than limits.chatQueueBytes sent and not yet acknowledged is dropped.
  ChatHost(const std::string& bindAddress, std::uint16_t port, const TokenSigner& signer, const EnetLimits& limits,
           ChatHub& hub, std::size_t index);
  ~ChatHost();
  std::uint16_t port() const { return port_; }
  void start();
  void stop();
  ChatStats stats() const;

 private:
  struct User;
  void run();
  void onReceive(_ENetPeer* peer, const std::uint8_t* data, std::size_t size);
  void onDisconnect(_ENetPeer* peer);
  void handle(User& u, const wire::ChatMessage& m);
  void send(_ENetPeer* peer, const wire::ChatMessage& m);
  void fail(User& u, wire::ChatOp op, const std::string& why);
  void tellHub(const std::string& accountId);  // this host's view of the account changed
  void serveNotes();
  void dropOverfullPeers();
  void tellWatchers(const std::string& user, int status);
  void tellAccount(const std::string& from, const std::string& to, const std::string& text);
  void tellChannel(const std::string& channel, const std::string& from, const std::string& text);

  // Takes from the sender's bucket for `op` (and, for messages, `deliveries` from its fan-out
  // bucket); false, and the sender told RateLimited, when it cannot.
  bool withinRate(User& u, wire::ChatOp op, std::size_t deliveries = 0);

  const TokenSigner& signer_;
  const EnetLimits limits_;
  AddressCount perAddress_;
  std::atomic<std::uint64_t> rateLimited_{0};
  _ENetHost* host_ = nullptr;
  std::unique_ptr<PeerSendQueue> queue_;  // over host_'s slots
  std::uint16_t port_ = 0;
  ServiceThread loop_;
  std::atomic<std::uint64_t> dropped_{0}, overfull_{0};
  std::atomic<std::size_t> userCount_{0};
  std::map<_ENetPeer*, std::unique_ptr<User>> users_;
  std::multimap<std::string, User*> byAccount_;      // one account may hold several connections
  std::map<std::string, std::set<User*>> watchers_;  // watched account id -> who watches
  std::map<std::string, std::set<User*>> channels_;
  ChatHub& hub_;
  const std::size_t index_;
  std::vector<ChatHub::Note> notes_;
};

class ChatService {
 public:
  // `hosts` ENet hosts: the first on port, the others on morePorts, morePorts+1, ... (0: free ones).
  ChatService(const std::string& bindAddress, std::uint16_t port, const TokenSigner& signer, const EnetLimits& limits,
              std::size_t hosts = 1, std::uint16_t morePorts = 0);
  ~ChatService();
  std::uint16_t port() const { return ports_.front(); }  // where clients connect first
  const std::vector<std::uint16_t>& ports() const { return ports_; }
  // Replaces this daemon's own presence (e.g. with one shared by other daemons); before start() only.
  void usePresence(std::unique_ptr<Presence> presence) { hub_.usePresence(std::move(presence)); }
  void start();
  void stop();
  ChatStats stats() const;  // summed over the hosts

 private:
  mutable ChatHub hub_;
  std::vector<std::uint16_t> ports_;
  std::vector<std::unique_ptr<ChatHost>> hosts_;
};

}  // namespace rl::server
