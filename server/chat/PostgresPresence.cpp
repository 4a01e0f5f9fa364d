#include <poll.h>
#include <spdlog/spdlog.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <pqxx/pqxx>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/services/wire/ChatProtocol.h"
#include "server/chat/Presence.h"
#include "server/common/Crypto.h"
#include "server/store/SqlStore.h"
#include "server/store/Store.h"

namespace rl::server {

namespace {

// Notifications, one line each, fields split at spaces (node names and account ids hold none):
//   S <node> <user> <status>      a user's status over that node's connections (0: gone from it)
//   M <node> <from> <to> <hex>    a private message for `to` wherever it is connected
//   R <node>                      that node started, stopped or died: forget what it said before
// A private message is at most 2 KiB, so its hex stays within NOTIFY's 8000 bytes.
std::string toHex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}
std::optional<std::string> fromHex(const std::string& h) {
  auto n = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
  if (h.size() % 2) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < h.size(); i += 2) {
    int a = n(h[i]), b = n(h[i + 1]);
    if (a < 0 || b < 0) return std::nullopt;
    out += static_cast<char>(a * 16 + b);
  }
  return out;
}

struct Note {
  char kind = 0;
  std::string node, user, to, text;
  int status = 0;
};

std::optional<Note> parse(const std::string& payload) {
  std::istringstream in(payload);
  std::string kind;
  Note n;
  if (!(in >> kind >> n.node) || kind.size() != 1) return std::nullopt;
  n.kind = kind[0];
  if (n.kind == 'S') {
    if (!(in >> n.user >> n.status) || !isAccountId(n.user)) return std::nullopt;
  } else if (n.kind == 'M') {
    std::string hex;
    if (!(in >> n.user >> n.to) || !isAccountId(n.user) || !isAccountId(n.to)) return std::nullopt;
    in >> hex;  // an empty message has no hex at all
    auto text = fromHex(hex);
    if (!text) return std::nullopt;
    n.text = std::move(*text);
  } else if (n.kind != 'R') {
    return std::nullopt;
  }
  std::string rest;
  if (in >> rest) return std::nullopt;
  return n;
}

class PostgresPresence final : public Presence {
 public:
  PostgresPresence(const std::string& url, const std::string& node) : url_(url), node_(node) {
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) throw std::runtime_error("presence: no eventfd");
    // The first connection in the caller, so a store that cannot be reached stops the start.
    try {
      connect();
    } catch (...) {
      ::close(wake_);
      throw;
    }
    thread_ = std::thread([this] { run(); });
  }

  ~PostgresPresence() override {
    {
      std::lock_guard g(m_);
      stopping_ = true;
    }
    wake();
    thread_.join();
    ::close(wake_);
  }

  void setListener(Listener* l) override { listener_ = l; }

  void announce(const std::string& user, int status) override {
    int before = this->status(user);
    if (status == wire::kStatusOffline)
      local_.erase(user);
    else
      local_[user] = status;
    push({'S', node_, user, {}, {}, status});
    tell(user, before);
  }

  int status(const std::string& user) const override {
    int best = wire::kStatusOffline;
    if (auto it = local_.find(user); it != local_.end()) best = it->second;
    if (auto it = remote_.find(user); it != remote_.end())
      for (const auto& [n, s] : it->second) best = std::max(best, s);
    return best;
  }

  void deliver(const std::string& from, const std::string& to, const std::string& text) override {
    // Only where the recipient is known to be: most messages never leave the node.
    if (remote_.count(to)) push({'M', node_, from, to, text, 0});
  }

  void poll() override {
    std::deque<Note> in;
    {
      std::lock_guard g(m_);
      in.swap(inbox_);
    }
    for (auto& n : in) apply(n);
  }

 private:
  // Tells the listener about `user` when the status over every node is not what it was.
  void tell(const std::string& user, int before) {
    int now = status(user);
    if (now != before && listener_) listener_->statusChanged(user, now);
  }

  void apply(const Note& n) {
    if (n.kind == 'Y') return applySnapshot();
    if (n.node == node_) return;  // our own, already applied
    switch (n.kind) {
      case 'S': {
        int before = status(n.user);
        if (n.status == wire::kStatusOffline) {
          if (auto it = remote_.find(n.user); it != remote_.end() && (it->second.erase(n.node), it->second.empty()))
            remote_.erase(it);
        } else {
          remote_[n.user][n.node] = n.status;
        }
        tell(n.user, before);
        break;
      }
      case 'M':
        if (listener_ && local_.count(n.to)) listener_->privateMessage(n.user, n.to, n.text);
        break;
      case 'R': {
        std::vector<std::pair<std::string, int>> gone;
        for (auto& [user, nodes] : remote_)
          if (nodes.count(n.node)) gone.emplace_back(user, status(user));
        for (const auto& [user, before] : gone) {
          remote_[user].erase(n.node);
          if (remote_[user].empty()) remote_.erase(user);
          tell(user, before);
        }
        break;
      }
    }
  }

  // Everything the other nodes hold now, in place of what we knew; watchers hear what changed.
  void applySnapshot() {
    Remote now;
    {
      std::lock_guard g(m_);
      now.swap(snapshot_);
    }
    std::map<std::string, int> before;
    for (const auto& [user, nodes] : remote_) before[user] = status(user);
    for (const auto& [user, nodes] : now) before.try_emplace(user, status(user));
    remote_ = std::move(now);
    for (const auto& [user, was] : before) tell(user, was);
  }

  void push(Note n) {
    {
      std::lock_guard g(m_);
      outbox_.push_back(std::move(n));
    }
    wake();
  }

  void wake() {
    std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
  }

  // Until the store sends something or there is something to send (at most a tenth of a second).
  void waitForWork() {
    // Notifications that came in with a reply are already read off the socket: hand them on first.
    if (conn_->get_notifs() > 0) return;
    pollfd fds[2] = {{conn_->sock(), POLLIN, 0}, {wake_, POLLIN, 0}};
    ::poll(fds, 2, 100);
    if (fds[1].revents & POLLIN) {
      std::uint64_t n;
      (void)!::read(wake_, &n, sizeof n);
    }
    conn_->get_notifs();
  }

  class Receiver final : public pqxx::notification_receiver {
   public:
    Receiver(pqxx::connection_base& c, const std::string& channel, PostgresPresence& owner)
        : notification_receiver(c, channel), owner_(owner) {}
    void operator()(const std::string& payload, int) override {
      auto n = parse(payload);
      if (!n) {
        spdlog::warn("presence: a notification that does not parse was ignored");
        return;
      }
      std::lock_guard g(owner_.m_);
      owner_.inbox_.push_back(std::move(*n));
    }

   private:
    PostgresPresence& owner_;
  };

  // Opens the connection, names the channel of this store and starts listening on it. What this
  // node said before a restart is gone: its rows go and the others are told to forget it; then
  // what the others say now is read, after LISTEN, so nothing said in between is missed.
  void connect() {
    try {
      receiver_.reset();
      conn_ = std::make_unique<pqxx::connection>(url_);
    } catch (const std::exception&) {
      conn_.reset();
      // libpq's message may echo the connection string, password included.
      throw std::runtime_error("presence: cannot connect to the store");
    }
    pqxx::work w(*conn_);
    w.exec(kSchemaLock);
    w.exec(kCreateLiveNodes);
    w.exec_params(markAlive(), node_);
    w.exec(
        "CREATE TABLE IF NOT EXISTS presence (node TEXT NOT NULL, account_id TEXT NOT NULL, status INTEGER NOT NULL,"
        " PRIMARY KEY (node, account_id))");
    // Notification channels belong to the whole database; one per store (schema) keeps two
    // stores in one database apart.
    w.exec("CREATE TABLE IF NOT EXISTS presence_channel (id INTEGER PRIMARY KEY, name TEXT NOT NULL)");
    w.exec_params("INSERT INTO presence_channel VALUES (1, $1) ON CONFLICT (id) DO NOTHING",
                  "rackline_" + lower(randomHex(8)));
    channel_ = w.exec("SELECT name FROM presence_channel WHERE id = 1")[0][0].c_str();
    w.exec_params("DELETE FROM presence WHERE node = $1", node_);
    if (!connectedBefore_) {
      // A fresh start: whatever an earlier run said is void everywhere.
      w.exec_params("SELECT pg_notify($1, $2)", channel_, "R " + node_);
    } else {
      // Back after a lost connection: our rows become what we last published, without telling
      // anyone to forget us in between (a message sent then would find nobody to go to). Told
      // again, for nodes that took us for dead meanwhile.
      for (const auto& [user, status] : published_) {
        w.exec_params("INSERT INTO presence VALUES ($1, $2, $3)", node_, user, status);
        w.exec_params("SELECT pg_notify($1, $2)", channel_, "S " + node_ + " " + user + " " + std::to_string(status));
      }
    }
    w.commit();
    connectedBefore_ = true;
    receiver_ = std::make_unique<Receiver>(*conn_, channel_, *this);
    // Read after LISTEN, so nothing said from here on is missed; what was said while we were
    // away is in it.
    pqxx::work r(*conn_);
    auto rows = r.exec_params("SELECT node, account_id, status FROM presence WHERE node <> $1", node_);
    r.commit();
    Remote now;
    for (const auto& row : rows)
      if (std::string user = row[1].c_str(); isAccountId(user)) now[user][row[0].c_str()] = row[2].as<int>();
    std::lock_guard g(m_);
    snapshot_ = std::move(now);
    inbox_.push_back({'Y', {}, {}, {}, {}, 0});  // after what the old connection heard
  }

  static std::string markAlive() {
    std::string sql = kMarkNodeAlive;
    sql.replace(sql.find('?'), 1, "$1");
    return sql;
  }

  // Marks this node alive; clears what dead nodes left and tells every node to forget them.
  void beat() {
    pqxx::work w(*conn_);
    w.exec_params(markAlive(), node_);
    auto dead = w.exec("SELECT DISTINCT node FROM presence WHERE node NOT IN " + std::string(kLiveNodes));
    for (const auto& row : dead) {
      std::string n = row[0].c_str();
      w.exec_params("DELETE FROM presence WHERE node = $1", n);
      w.exec_params("SELECT pg_notify($1, $2)", channel_, "R " + n);
      spdlog::info("presence: statuses of a stopped daemon removed");
    }
    w.commit();
  }

  static std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
  }

  void send(const Note& n) {
    pqxx::work w(*conn_);
    std::string payload;
    if (n.kind == 'S') {
      if (n.status == wire::kStatusOffline) {
        w.exec_params("DELETE FROM presence WHERE node = $1 AND account_id = $2", node_, n.user);
        published_.erase(n.user);
      } else {
        w.exec_params(
            "INSERT INTO presence VALUES ($1, $2, $3) ON CONFLICT (node, account_id) DO UPDATE SET status = $3", node_,
            n.user, n.status);
        published_[n.user] = n.status;
      }
      payload = "S " + node_ + " " + n.user + " " + std::to_string(n.status);
    } else if (n.kind == 'M') {
      payload = "M " + node_ + " " + n.user + " " + n.to + " " + toHex(n.text);
    } else {
      payload = "R " + node_;
    }
    w.exec_params("SELECT pg_notify($1, $2)", channel_, payload);
    w.commit();
  }

  void run() {
    for (;;) {
      std::deque<Note> out;
      bool stopping;
      {
        std::lock_guard g(m_);
        out.swap(outbox_);
        stopping = stopping_;
      }
      try {
        if (!conn_) connect();
        while (!out.empty()) {
          send(out.front());
          out.pop_front();
        }
        if (stopping) {
          pqxx::work w(*conn_);
          w.exec_params("DELETE FROM presence WHERE node = $1", node_);
          w.exec_params("DELETE FROM live_nodes WHERE node = $1", node_);
          w.exec_params("SELECT pg_notify($1, $2)", channel_, "R " + node_);
          w.commit();
          return;
        }
        if (auto now = std::chrono::steady_clock::now(); now >= nextBeat_) {
          beat();
          nextBeat_ = now + kNodeBeat;
        }
        waitForWork();
      } catch (const std::exception& e) {
        if (stopping) return;
        spdlog::warn("presence: the store connection failed ({}); trying again in a second", e.what());
        {
          // What was not sent goes first next time; statuses are republished on reconnect anyway.
          std::lock_guard g(m_);
          for (auto it = out.rbegin(); it != out.rend(); ++it) outbox_.push_front(std::move(*it));
        }
        receiver_.reset();
        conn_.reset();
        std::this_thread::sleep_for(std::chrono::seconds(1));
      }
    }
  }

  const std::string url_, node_;
  Listener* listener_ = nullptr;
  // The chat thread's: statuses of users connected here, and what other nodes said.
  std::map<std::string, int> local_;
  using Remote = std::map<std::string, std::map<std::string, int>>;  // user -> node -> status
  Remote remote_;
  // The relay thread's.
  std::unique_ptr<pqxx::connection> conn_;
  std::unique_ptr<Receiver> receiver_;
  std::string channel_;
  std::map<std::string, int> published_;
  bool connectedBefore_ = false;
  std::chrono::steady_clock::time_point nextBeat_;
  std::thread thread_;
  // Between the two.
  std::mutex m_;
  std::deque<Note> outbox_, inbox_;
  Remote snapshot_;  // read at (re)connecting; applied where the 'Y' note stands in inbox_
  bool stopping_ = false;
  int wake_ = -1;  // an eventfd: something to send, or time to stop
};

}  // namespace

std::unique_ptr<Presence> makePostgresPresence(const std::string& url, const std::string& node) {
  return std::make_unique<PostgresPresence>(url, node);
}

}  // namespace rl::server
