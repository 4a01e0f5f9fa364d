#pragma once
// The store's logic written once in portable SQL over a minimal connection, so SQLite and
// PostgreSQL run the very same statements. Placeholders are "?"; drivers bind, never splice.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "server/store/Store.h"

namespace rl::server {

using SqlRow = std::vector<std::optional<std::string>>;

class SqlConnection {
 public:
  virtual ~SqlConnection() = default;
  // Runs one statement with bound text parameters and returns its rows (as text).
  virtual std::vector<SqlRow> query(const std::string& sql, const std::vector<std::string>& params) = 0;
  // Runs `body` in one transaction: committed when it returns, rolled back when it throws.
  virtual void transaction(const std::function<void()>& body) = 0;
  // Inside a transaction that makes tables: waits for any other connection doing the same, where
  // several processes may share the database.
  virtual void lockSchema() {}
};

// A PostgreSQL connection speaking the same "?" statements; throws std::runtime_error (without the
// URL, which may hold a password) when it cannot connect.
std::unique_ptr<SqlConnection> openPostgresConnection(const std::string& url);
// The store's own SQLite connection (WAL, full sync) to a file made private beforehand.
std::unique_ptr<SqlConnection> openSqliteConnection(const std::string& path);

// Daemons sharing a PostgreSQL mark the nodes they serve (room hosts, chat services) alive in
// `live_nodes` every kNodeBeat, by the database's clock. A node not marked within the last ten
// seconds is taken for dead: what it left in the shared tables is not offered and is cleared by
// whichever daemon notices first.
inline constexpr auto kNodeBeat = std::chrono::seconds(2);
inline constexpr const char* kCreateLiveNodes =
    "CREATE TABLE IF NOT EXISTS live_nodes (node TEXT PRIMARY KEY, seen_at TIMESTAMPTZ NOT NULL)";
inline constexpr const char* kMarkNodeAlive =  // one parameter: the node
    "INSERT INTO live_nodes (node, seen_at) VALUES (?, now()) ON CONFLICT (node) DO UPDATE SET seen_at = now()";
// Taken first in a transaction that makes shared tables: two daemons starting at once on a fresh
// database would otherwise race in CREATE TABLE IF NOT EXISTS (and one would fail its start).
inline constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7351)";
inline constexpr const char* kLiveNodes = "(SELECT node FROM live_nodes WHERE seen_at > now() - interval '10 seconds')";

// One connection shared under a lock, opened on first use and again after a failure, for the small
// tables several daemons share beside the store (lobby, lock-out).
class SharedConnection {
 public:
  explicit SharedConnection(std::string url) : url_(std::move(url)) {}
  template <class F>
  auto run(F&& f) {
    std::lock_guard lock(m_);
    if (!c_) c_ = openPostgresConnection(url_);
    try {
      return f(*c_);
    } catch (...) {
      c_.reset();  // a broken connection would fail every later call too
      throw;
    }
  }

 private:
  std::string url_;
  std::mutex m_;
  std::unique_ptr<SqlConnection> c_;
};

// The ledger's tables, made with the store's.
extern const char* const kLedgerSchema[];
extern const std::size_t kLedgerSchemaSize;
// Inside a write: gives every account whose record holds "Coins" and that the ledger has not met
// its opening entry. Run once as the store opens; accounts met later are opened as they come.
void openLedgerBalances(SqlConnection& db);
// Inside a write: a client's "Coins" value, as a `device` entry that moves the balance to it.
void applyDeviceCoins(SqlConnection& db, const std::string& accountId, std::int64_t value);

class SqlStore final : public Store {
 public:
  using Connect = std::function<std::unique_ptr<SqlConnection>()>;
  // Opens connections with `connect` as requests need them, at most `poolSize` at once. With
  // `groupCommit`, one more connection on its own thread does every write: the writes that arrive
  // while a commit is under way go into the next transaction together (each in a savepoint, so one
  // failing does not take the others with it), and each caller returns once its batch is committed.
  SqlStore(Connect connect, std::size_t poolSize, bool groupCommit = false, bool localReads = false);
  ~SqlStore() override;

  std::optional<SignIn> signInCustom(const std::string& customIdDigest, bool create) override;
  std::optional<SignIn> signInSocial(const std::string& socialUserId, bool create) override;
  std::optional<std::string> createEmailAccount(const std::string& email, const std::string& passwordHash) override;
  std::optional<EmailAccount> findEmailAccount(const std::string& email) override;
  bool accountExists(const std::string& accountId) override;
  std::optional<std::string> accountForSocialUser(const std::string& socialUserId) override;
  std::optional<std::string> socialUserOf(const std::string& accountId) override;
  void setDisplayName(const std::string& accountId, const std::string& name) override;
  std::string displayName(const std::string& accountId) override;
  void updateUserData(const std::string& accountId, const std::map<std::string, std::string>& values,
                      const std::string& permission) override;
  std::map<std::string, DataEntry> userData(const std::string& accountId) override;
  bool addFriend(const std::string& accountId, const std::string& friendId) override;
  bool removeFriend(const std::string& accountId, const std::string& friendId) override;
  std::vector<std::string> friends(const std::string& accountId) override;
  std::int64_t coinBalance(const std::string& accountId) override;
  CoinResult creditCoins(const CoinCredit& credit) override;
  CoinResult buyItem(const CoinPurchase& purchase) override;
  bool openEscrow(const std::string& frameId, const std::vector<std::pair<std::string, std::int64_t>>& stakes,
                  const std::string& holder) override;
  bool settleEscrow(const std::string& frameId, const std::string& winner) override;
  bool refundEscrow(const std::string& frameId) override;
  void touchEscrow(const std::string& holder) override;
  std::vector<std::string> settleStaleEscrow(const std::string& holder, std::int64_t graceSeconds) override;
  std::vector<EscrowStake> escrow(const std::string& frameId) override;
  std::int64_t coinsInEscrow() override;
  void addOutbox(const OutboxMail& mail) override;
  std::vector<OutboxMail> outbox() override;
  bool createdNow() const override { return fresh_; }
  bool localReads() const override { return localReads_; }

 private:
  // A pooled connection, returned when the lease ends.
  class Lease {
   public:
    Lease(SqlStore& s);
    ~Lease();
    SqlConnection* operator->() { return c_.get(); }
    std::vector<SqlRow> q(const std::string& sql, const std::vector<std::string>& params = {}) {
      // PostgreSQL ends text at a NUL where SQLite keeps it: refuse rather than store a cut value.
      for (const auto& p : params)
        if (p.find('\0') != std::string::npos) throw std::invalid_argument("store: a text value holds a NUL character");
      return c_->query(sql, params);
    }

   private:
    SqlStore& s_;
    std::unique_ptr<SqlConnection> c_;
  };
  std::optional<SignIn> signInLinked(const char* table, const char* column, const std::string& key, bool create);
  static std::string insertAccount(SqlConnection& db);
  // Runs `body` in a transaction, committed (durably) when this returns; throws what it threw.
  void write(const std::function<void(SqlConnection&)>& body);
  // The same for the ledger: a refusal reaches the caller as a LedgerRefused of its own thread
  // (the writer's exception object is never read across threads).
  void writeLedger(const std::function<void(SqlConnection&)>& body);
  void writerLoop();

  struct WriteJob {
    const std::function<void(SqlConnection&)>* body;
    std::promise<void> done;
  };
  std::unique_ptr<SqlConnection> writer_;
  std::mutex writeMutex_;
  std::condition_variable writeQueued_;
  std::deque<WriteJob> writeQueue_;
  bool stopWriter_ = false;
  std::thread writerThread_;

  Connect connect_;
  bool fresh_ = false;
  bool localReads_ = false;
  std::size_t poolSize_, open_ = 0;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<SqlConnection>> idle_;
  // Writes refused for a full disk, and when that was last logged (steady clock ticks, 0: never).
  std::atomic<std::uint64_t> refusedFull_{0};
  std::atomic<std::chrono::steady_clock::rep> lastFullLog_{0};
};

}  // namespace rl::server
