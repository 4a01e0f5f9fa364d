#include <spdlog/spdlog.h>

#include <condition_variable>
#include <functional>
#include <set>
#include <thread>

#include "platform/services/wire/Codec.h"
#include "server/room/LobbyDirectory.h"
#include "server/store/SqlStore.h"

namespace rl::server {

namespace {

// Lobby-visible properties in their wire form, as hex text.
std::string encodeProperties(const wire::Properties& p) {
  wire::Writer w;
  wire::writeProperties(w, p);
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : w.take()) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Empty properties (and a warning) for a value that is not what encodeProperties writes.
wire::Properties decodeProperties(const std::string& hex) {
  auto nibble = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
  std::vector<std::uint8_t> bytes;
  bool ok = hex.size() % 2 == 0;
  for (std::size_t i = 0; ok && i < hex.size(); i += 2) {
    int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    ok = hi >= 0 && lo >= 0;
    bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  wire::Reader r(bytes);
  wire::Properties p = ok ? wire::readProperties(r) : wire::Properties{};
  if (ok && r.done()) return p;
  spdlog::warn("lobby: a listing's properties do not decode; listed without them");
  return {};
}

std::string col(const SqlRow& r, std::size_t i) { return i < r.size() && r[i] ? *r[i] : std::string(); }
std::uint8_t small(const std::string& s) {
  try {
    return static_cast<std::uint8_t>(std::clamp(std::stoi(s), 0, 255));
  } catch (const std::exception&) {
    return 0;
  }
}

// Random joins look at this many of the longest-waiting open rooms; properties are matched here,
// not in SQL, because they are typed wire values.
constexpr int kCandidates = 256;

// Room host threads of one daemon: each mostly gets a connection of its own, so they do not wait
// for each other's round trips.
constexpr std::size_t kConnections = 8;

class PostgresLobby final : public LobbyDirectory {
  using Node = std::optional<std::string>;

 public:
  explicit PostgresLobby(const std::string& url) : beat_(url) {
    for (std::size_t i = 0; i < kConnections; ++i) db_.push_back(std::make_unique<SharedConnection>(url));
    beat_.run([](SqlConnection& c) {
      c.transaction([&] {
        c.query(kSchemaLock, {});
        c.query(kCreateLiveNodes, {});
        c.query(
            "CREATE TABLE IF NOT EXISTS lobby (room TEXT PRIMARY KEY, node TEXT NOT NULL, visible BOOLEAN NOT NULL,"
            " properties TEXT NOT NULL, max_players INTEGER NOT NULL, players INTEGER NOT NULL,"
            " seq BIGSERIAL NOT NULL)",
            {});
        c.query("CREATE INDEX IF NOT EXISTS lobby_open ON lobby (seq) WHERE visible AND players < max_players", {});
      });
    });
    beater_ = std::thread([this] { beatLoop(); });
  }

  ~PostgresLobby() override {
    {
      std::lock_guard g(beatMutex_);
      stopping_ = true;
    }
    beatWake_.notify_one();
    beater_.join();
    // Stopped cleanly: the nodes are not waited out as dead, they are gone now.
    for (const auto& n : nodes_) {
      try {
        beat_.run([&](SqlConnection& c) {
          c.query("DELETE FROM lobby WHERE node = ?", {n});
          c.query("DELETE FROM live_nodes WHERE node = ?", {n});
        });
      } catch (const std::exception& e) {
        spdlog::warn("lobby: clearing up {} failed: {}", n, e.what());
      }
    }
  }

  void startNode(const std::string& node) override {
    {
      std::lock_guard g(beatMutex_);
      nodes_.insert(node);
    }
    // Alive before anything is listed, or another daemon could sweep the first listings away.
    guarded<int>("start", 0, [&](SqlConnection& c) {
      c.query(kMarkNodeAlive, {node});
      c.query("DELETE FROM lobby WHERE node = ?", {node});
      return 0;
    });
  }

  Node publish(const LobbyListing& l) override {
    return guarded<Node>("publish", std::nullopt, [&](SqlConnection& c) -> Node {
      // A fresh seq either way: a replaced listing waits from now. A holder that goes away between
      // the two statements frees the name, so try once more.
      for (int attempt = 0; attempt < 2; ++attempt) {
        auto r = c.query(
            "INSERT INTO lobby (room, node, visible, properties, max_players, players) VALUES (?, ?, ?, ?, ?, 0)"
            " ON CONFLICT (room) DO UPDATE SET visible = EXCLUDED.visible, properties = EXCLUDED.properties,"
            " max_players = EXCLUDED.max_players, players = 0, seq = nextval(pg_get_serial_sequence('lobby', 'seq')),"
            " node = EXCLUDED.node"
            " WHERE lobby.node = EXCLUDED.node OR lobby.node NOT IN " +
                std::string(kLiveNodes) + " RETURNING node",
            {l.room, l.node, l.visible ? "true" : "false", encodeProperties(l.properties),
             std::to_string(l.maxPlayers)});
        if (!r.empty()) return std::nullopt;
        auto holder = c.query("SELECT node FROM lobby WHERE room = ?", {l.room});
        if (!holder.empty()) return col(holder[0], 0);
      }
      return std::string();  // refused, holder unknown
    });
  }

  Node nodeOf(const std::string& room) override {
    return guarded<Node>("look-up", std::nullopt, [&](SqlConnection& c) -> Node {
      auto r = c.query("SELECT node FROM lobby WHERE room = ? AND node IN " + std::string(kLiveNodes), {room});
      if (r.empty()) return std::nullopt;
      return col(r[0], 0);
    });
  }

  void setProperties(const std::string& room, const wire::Properties& p) override {
    guarded<int>("properties", 0, [&](SqlConnection& c) {
      c.transaction([&] {
        auto r = c.query("SELECT properties FROM lobby WHERE room = ? FOR UPDATE", {room});
        if (r.empty()) return;
        auto merged = decodeProperties(col(r[0], 0));
        for (const auto& [k, v] : p) merged[k] = v;
        c.query("UPDATE lobby SET properties = ? WHERE room = ?", {encodeProperties(merged), room});
      });
      return 0;
    });
  }

  std::optional<LobbyListing> claimRandom(const wire::Properties& expected, std::uint8_t maxPlayers) override {
    using Found = std::optional<LobbyListing>;
    return guarded<Found>("claim", std::nullopt, [&](SqlConnection& c) -> Found {
      auto rows = c.query(
          "SELECT room, node, properties, max_players FROM lobby WHERE visible AND players < max_players"
          " AND (CAST(? AS INTEGER) = 0 OR max_players = CAST(? AS INTEGER)) AND node IN " +
              std::string(kLiveNodes) + " ORDER BY seq LIMIT " + std::to_string(kCandidates),
          {std::to_string(maxPlayers), std::to_string(maxPlayers)});
      for (const auto& row : rows) {
        LobbyListing l;
        l.properties = decodeProperties(col(row, 2));
        bool match = true;
        for (const auto& [k, v] : expected)
          if (auto it = l.properties.find(k); it == l.properties.end() || it->second != v) match = false;
        if (!match) continue;
        // Another daemon may take the last seat first; then the next candidate.
        auto taken = c.query(
            "UPDATE lobby SET players = players + 1 WHERE room = ? AND node = ? AND players < max_players"
            " RETURNING players",
            {col(row, 0), col(row, 1)});
        if (taken.empty()) continue;
        l.room = col(row, 0);
        l.node = col(row, 1);
        l.maxPlayers = small(col(row, 3));
        l.players = small(col(taken[0], 0));
        return l;
      }
      return std::nullopt;
    });
  }

  void joined(const std::string& room) override {
    exec("join", "UPDATE lobby SET players = players + 1 WHERE room = ?", {room});
  }
  void left(const std::string& room) override {
    exec("leave", "UPDATE lobby SET players = players - 1 WHERE room = ? AND players > 0", {room});
  }
  void remove(const std::string& room) override { exec("remove", "DELETE FROM lobby WHERE room = ?", {room}); }

 private:
  // The room hosts carry on without the shared lobby while the database is away: a listing or a
  // claim that fails is logged and treated as not there.
  template <class T, class F>
  T guarded(const char* what, T otherwise, F&& f) {
    try {
      return db_[std::hash<std::thread::id>{}(std::this_thread::get_id()) % db_.size()]->run(f);
    } catch (const std::exception& e) {
      spdlog::warn("lobby: {} failed: {}", what, e.what());
      return otherwise;
    }
  }
  void exec(const char* what, const std::string& sql, const std::vector<std::string>& params) {
    guarded<int>(what, 0, [&](SqlConnection& c) {
      c.query(sql, params);
      return 0;
    });
  }

  // Marks this daemon's nodes alive, and sweeps the listings of nodes nobody marks any more.
  void beatLoop() {
    std::unique_lock lock(beatMutex_);
    while (!stopping_) {
      auto nodes = nodes_;
      lock.unlock();
      try {
        beat_.run([&](SqlConnection& c) {
          for (const auto& n : nodes) c.query(kMarkNodeAlive, {n});
          auto swept =
              c.query("DELETE FROM lobby WHERE node NOT IN " + std::string(kLiveNodes) + " RETURNING node", {});
          if (!swept.empty()) spdlog::info("lobby: {} listings of stopped daemons removed", swept.size());
        });
      } catch (const std::exception& e) {
        spdlog::warn("lobby: marking this daemon alive failed: {}", e.what());
      }
      lock.lock();
      beatWake_.wait_for(lock, kNodeBeat, [&] { return stopping_; });
    }
  }

  std::vector<std::unique_ptr<SharedConnection>> db_;
  SharedConnection beat_;
  std::mutex beatMutex_;
  std::condition_variable beatWake_;
  std::set<std::string> nodes_;
  bool stopping_ = false;
  std::thread beater_;
};

}  // namespace

std::unique_ptr<LobbyDirectory> makePostgresLobby(const std::string& url) {
  return std::make_unique<PostgresLobby>(url);
}

}  // namespace rl::server
