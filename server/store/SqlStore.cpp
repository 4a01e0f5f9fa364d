/*
 * Keeps accounts, sign-in links, user data, friends and outgoing mail in SQL, on whatever
 * connections the Connect function supplies. Reads borrow a pooled connection through a Lease;
 * changes go through write(), which runs the caller's body as one transaction. That happens on a
 * leased connection or, with group commit, on a single writer thread that gathers queued bodies
 * into one commit while their callers wait. The constructor creates the tables and opens the
 * ledger's balances before the store can be used. Coins written as user data also pass through the
 * ledger, in the same transaction.
 */
#include "server/store/SqlStore.h"

#include <spdlog/spdlog.h>

#include <chrono>

#include "server/common/Crypto.h"

namespace rl::server {

namespace {
// Run at each start, so every statement must be harmless when its table exists already. IF NOT
// EXISTS leaves an existing table as it is: a column added here would not reach an old database.
// UNIQUE on account_id allows an account one link of each kind.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS accounts (id TEXT PRIMARY KEY, display_name TEXT NOT NULL, created_at BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS custom_ids (digest TEXT PRIMARY KEY, account_id TEXT NOT NULL UNIQUE)",
    "CREATE TABLE IF NOT EXISTS social_ids (social_user_id TEXT PRIMARY KEY, account_id TEXT NOT NULL UNIQUE)",
    "CREATE TABLE IF NOT EXISTS email_accounts (email TEXT PRIMARY KEY, account_id TEXT NOT NULL UNIQUE,"
    " password_hash TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS user_data (account_id TEXT NOT NULL, data_key TEXT NOT NULL,"
    " data_value TEXT NOT NULL, permission TEXT NOT NULL, PRIMARY KEY (account_id, data_key))",
    "CREATE TABLE IF NOT EXISTS friends (account_id TEXT NOT NULL, friend_id TEXT NOT NULL,"
    " added_at BIGINT NOT NULL, PRIMARY KEY (account_id, friend_id))",
    "CREATE TABLE IF NOT EXISTS outbox (id TEXT PRIMARY KEY, created_at BIGINT NOT NULL, email TEXT NOT NULL,"
    " subject TEXT NOT NULL, body TEXT NOT NULL)",
};

std::string nowMicros() {
  // Returned as text because statement parameters are strings.
  return std::to_string(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}
// A NULL and a column beyond the row both read as an empty string.
std::string text(const SqlRow& r, std::size_t i) { return i < r.size() && r[i] ? *r[i] : std::string(); }

// PostgreSQL ends text at a NUL where SQLite keeps it: refuse rather than store a cut value.
std::vector<SqlRow> q(SqlConnection& c, const std::string& sql, const std::vector<std::string>& params = {}) {
  for (const auto& p : params)
    if (p.find('\0') != std::string::npos) throw std::invalid_argument("store: a text value holds a NUL character");
  return c.query(sql, params);
}

// Bounds how many writers share one commit, and so one failure; jobs beyond it wait for the
// writer's next round.
constexpr std::size_t kMaxBatch = 512;
}  // namespace

// Takes an idle connection if there is one, opens a new one while the pool has room, and otherwise
// blocks until a lease ends. With a pool of 8 and all 8 leased, the ninth caller waits. A thread
// that asks for a second lease while holding one can therefore wait on itself.
SqlStore::Lease::Lease(SqlStore& s) : s_(s) {
  std::unique_lock lock(s.mutex_);
  s.freed_.wait(lock, [&] { return !s.idle_.empty() || s.open_ < s.poolSize_; });
  if (!s.idle_.empty()) {
    c_ = std::move(s.idle_.back());
    s.idle_.pop_back();
    return;
  }
  // The slot is counted before the mutex is released, so the pool cannot outgrow its size while
  // other threads go on during a slow connect.
  ++s.open_;
  lock.unlock();
  try {
    c_ = s.connect_();
  } catch (...) {
    std::lock_guard again(s.mutex_);
    // The slot goes back and one waiter is woken, or a failed connect would shrink the pool for
    // good.
    --s.open_;
    s.freed_.notify_one();
    throw;
  }
}

SqlStore::Lease::~Lease() {
  std::lock_guard lock(s_.mutex_);
  s_.idle_.push_back(std::move(c_));
  s_.freed_.notify_one();
}

SqlStore::SqlStore(Connect connect, std::size_t poolSize, bool groupCommit, bool localReads)
    : connect_(std::move(connect)), localReads_(localReads), poolSize_(poolSize) {
  {
    Lease db(*this);
    try {
      // Probes for the accounts table before the schema is made; a failure marks the store as
      // fresh. It stays outside the transaction below because PostgreSQL refuses further
      // statements in a transaction once one has failed.
      db.q("SELECT 1 FROM accounts LIMIT 1");
    } catch (const std::exception&) {
      fresh_ = true;
    }
    db->transaction([&] {
      db->lockSchema();
      for (const char* s : kSchema) db.q(s);
      for (std::size_t i = 0; i < kLedgerSchemaSize; ++i) db.q(kLedgerSchema[i]);
      // Needs both sets of tables: it reads recorded coins from user_data and writes ledger
      // balances.
      openLedgerBalances(*db.operator->());
    });
  }
  if (groupCommit) {
    // The writer's connection is its own, outside the pool count, and must be set before the
    // thread starts, which dereferences it at once.
    writer_ = connect_();
    writerThread_ = std::thread([this] { writerLoop(); });
  }
}

SqlStore::~SqlStore() {
  if (!writerThread_.joinable()) return;
  {
    std::lock_guard lock(writeMutex_);
    // Set under the mutex, so the writer cannot miss it between testing its condition and going to
    // sleep. Jobs already queued are still run before the thread ends.
    stopWriter_ = true;
  }
  writeQueued_.notify_one();
  writerThread_.join();
}

// Returns once the body's changes are committed, and rethrows what the body or the commit threw. A
// body must use the connection it is given and not call write() again: under group commit it runs
// on the writer thread, which would then wait for itself.
void SqlStore::write(const std::function<void(SqlConnection&)>& body) {
  try {
    if (!writer_) {
      Lease db(*this);
      SqlConnection& c = *db.operator->();
      c.transaction([&] { body(c); });
    } else {
      std::future<void> done;
      {
        std::lock_guard lock(writeMutex_);
        // Only the body's address is queued; it stays valid because this call blocks on the future
        // until the writer has finished with it.
        writeQueue_.push_back({&body, {}});
        done = writeQueue_.back().done.get_future();
      }
      writeQueued_.notify_one();
      done.get();
    }
  } catch (const StorageFull& e) {
    // Once a minute at most: on a disk that is nearly full small writes may still fit between
    // refused ones, and each refusal is logged by its request anyway.
    ++refusedFull_;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    // Zero means never logged. When several threads pass the time test together, the
    // compare-exchange lets one of them log.
    auto last = lastFullLog_.load();
    if ((last == 0 || now - last >= std::chrono::steady_clock::duration(std::chrono::minutes(1)).count()) &&
        lastFullLog_.compare_exchange_strong(last, now))
      spdlog::error(
          "store: THE DISK IS FULL; writes are refused (507 StorageFull) until there is room, and what "
          "was stored stays ({} refused so far; {})",
          refusedFull_.load(), e.what());
    throw;
  }
}

// Each round moves up to kMaxBatch jobs out of the queue, runs them in one transaction and then
// answers their futures. The lock is held only for the move, so callers can queue more while the
// batch runs.
void SqlStore::writerLoop() {
  SqlConnection& c = *writer_;
  for (;;) {
    std::vector<WriteJob> batch;
    {
      std::unique_lock lock(writeMutex_);
      writeQueued_.wait(lock, [&] { return stopWriter_ || !writeQueue_.empty(); });
      if (writeQueue_.empty()) return;  // stopping, and nobody waits
      while (!writeQueue_.empty() && batch.size() < kMaxBatch) {
        batch.push_back(std::move(writeQueue_.front()));
        writeQueue_.pop_front();
      }
    }
    std::vector<std::exception_ptr> failed(batch.size());
    try {
      // IMMEDIATE takes SQLite's write lock at the start, rather than at the first write with jobs
      // already under way.
      c.query("BEGIN IMMEDIATE", {});
      for (std::size_t i = 0; i < batch.size(); ++i) {
        // A savepoint per job confines an ordinary failure to that job. If the second of three
        // throws, its changes are undone, the first and third still commit, and only the second
        // caller gets the exception.
        c.query("SAVEPOINT w", {});
        try {
          (*batch[i].body)(c);
          c.query("RELEASE w", {});
        } catch (const StorageFull&) {
          throw;  // SQLite may have rolled the whole transaction back with it: the batch is refused
        } catch (...) {
          failed[i] = std::current_exception();
          // ROLLBACK TO undoes the changes but keeps the savepoint open, hence the RELEASE after
          // it.
          c.query("ROLLBACK TO w", {});
          c.query("RELEASE w", {});
        }
      }
      c.query("COMMIT", {});
    } catch (...) {
      // Nothing of this batch is on disk: every writer in it hears so.
      auto e = std::current_exception();
      try {
        // This fails if SQLite has ended the transaction already; that error is dropped so the
        // writers hear the first one.
        c.query("ROLLBACK", {});
      } catch (...) {
      }
      for (auto& j : batch) j.done.set_exception(e);
      continue;
    }
    // Answered only after COMMIT, so a caller that returns normally has its change committed.
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (failed[i])
        batch[i].done.set_exception(failed[i]);
      else
        batch[i].done.set_value();
    }
  }
}

// Runs inside the caller's transaction, so a caller that throws afterwards takes the account back
// with it.
std::string SqlStore::insertAccount(SqlConnection& db) {
  // 64 random bits: a collision is unlikely enough that the primary key refusing it loudly will do.
  std::string id = newAccountId();
  q(db, "INSERT INTO accounts (id, display_name, created_at) VALUES (?, '', ?)", {id, nowMicros()});
  return id;
}

// The table and column names are joined into the SQL as they are, so they must be constants, as
// both callers pass; the key is bound as a parameter. The result tells whether the account is new,
// and is empty when no link exists and create is false.
std::optional<SignIn> SqlStore::signInLinked(const char* table, const char* column, const std::string& key,
                                             bool create) {
  const std::string select = std::string("SELECT account_id FROM ") + table + " WHERE " + column + " = ?";
  const std::string link = std::string("INSERT INTO ") + table + " (" + column +
                           ", account_id) VALUES (?, ?) ON CONFLICT DO NOTHING RETURNING account_id";
  {
    // Most sign-ins find their account: a read, which never waits for the writer.
    Lease db(*this);
    auto rows = db.q(select, {key});
    if (!rows.empty()) return SignIn{text(rows[0], 0), false};
    if (!create) return std::nullopt;
  }
  // Two daemons may create the same link at once; the loser rolls back its account and reads the winner's.
  for (int attempt = 0;; ++attempt) {
    std::optional<SignIn> out;
    bool raced = false;
    write([&](SqlConnection& db) {
      // Looked up again inside the transaction, since the link may have been made after the first
      // read.
      auto rows = q(db, select, {key});
      if (!rows.empty()) {
        out = SignIn{text(rows[0], 0), false};
        return;
      }
      std::string id = insertAccount(db);
      if (q(db, link, {key, id}).empty()) {
        raced = true;
        throw std::runtime_error("sign-in raced with another daemon");
      }
      out = SignIn{id, true};
    });
    if (!raced || attempt == 2) return out;
  }
}

std::optional<SignIn> SqlStore::signInCustom(const std::string& customIdDigest, bool create) {
  return signInLinked("custom_ids", "digest", customIdDigest, create);
}

std::optional<SignIn> SqlStore::signInSocial(const std::string& socialUserId, bool create) {
  return signInLinked("social_ids", "social_user_id", socialUserId, create);
}

// Gives the new account's id, or nothing when the address is in use, whether the first lookup or
// the insert's conflict finds that out.
std::optional<std::string> SqlStore::createEmailAccount(const std::string& email, const std::string& passwordHash) {
  std::optional<std::string> out;
  bool taken = false;
  try {
    write([&](SqlConnection& db) {
      if (!q(db, "SELECT account_id FROM email_accounts WHERE email = ?", {email}).empty()) return;
      std::string id = insertAccount(db);
      auto rows = q(db,
                    "INSERT INTO email_accounts (email, account_id, password_hash) VALUES (?, ?, ?)"
                    " ON CONFLICT DO NOTHING RETURNING account_id",
                    {email, id, passwordHash});
      // Taken meanwhile by another daemon: roll our account back, report the address as taken.
      if (rows.empty()) {
        taken = true;
        throw std::runtime_error("address taken");
      }
      out = id;
    });
  } catch (...) {
    // Only the exception thrown above for a taken address ends here; a full disk or a lost
    // connection still reaches the caller.
    if (!taken) throw;
  }
  return out;
}

std::optional<EmailAccount> SqlStore::findEmailAccount(const std::string& email) {
  Lease db(*this);
  auto rows = db.q("SELECT account_id, password_hash FROM email_accounts WHERE email = ?", {email});
  if (rows.empty()) return std::nullopt;
  return EmailAccount{text(rows[0], 0), text(rows[0], 1)};
}

bool SqlStore::accountExists(const std::string& accountId) {
  Lease db(*this);
  return !db.q("SELECT 1 FROM accounts WHERE id = ?", {accountId}).empty();
}

std::optional<std::string> SqlStore::accountForSocialUser(const std::string& socialUserId) {
  Lease db(*this);
  auto rows = db.q("SELECT account_id FROM social_ids WHERE social_user_id = ?", {socialUserId});
  if (rows.empty()) return std::nullopt;
  return text(rows[0], 0);
}

std::optional<std::string> SqlStore::socialUserOf(const std::string& accountId) {
  Lease db(*this);
  auto rows = db.q("SELECT social_user_id FROM social_ids WHERE account_id = ?", {accountId});
  if (rows.empty()) return std::nullopt;
  return text(rows[0], 0);
}

void SqlStore::setDisplayName(const std::string& accountId, const std::string& name) {
  // An unknown account matches no row, and the call still succeeds.
  write([&](SqlConnection& db) { q(db, "UPDATE accounts SET display_name = ? WHERE id = ?", {name, accountId}); });
}

std::string SqlStore::displayName(const std::string& accountId) {
  Lease db(*this);
  auto rows = db.q("SELECT display_name FROM accounts WHERE id = ?", {accountId});
  // An unknown account and a name not yet set both give an empty string.
  return rows.empty() ? std::string() : text(rows[0], 0);
}

// Writes all the values in one transaction, so a refused coin entry leaves none of them stored.
// Keys not named keep their old values, and the one permission given replaces that of each key
// written.
void SqlStore::updateUserData(const std::string& accountId, const std::map<std::string, std::string>& values,
                              const std::string& permission) {
  std::optional<std::int64_t> coins;
  if (auto c = values.find(kCoinsKey); c != values.end()) {
    coins = parseCoins(c->second);
    // Stored as written, as before the ledger; the ledger keeps its balance (never below 0)
    // until the next entry writes it back.
    if (!coins)
      spdlog::warn("ledger: account {} wrote a Coins value that is no coin count; the balance stays", accountId);
  }
  write([&](SqlConnection& db) {
    // Must come before the loop: an account new to the ledger is opened from its recorded Coins.
    // With 100 recorded and 250 written, it opens at 100 and gets an entry of +150; were the
    // record written first, it would open at 250 and the change would leave no entry.
    if (coins) applyDeviceCoins(db, accountId, *coins);
    for (const auto& [k, v] : values)
      q(db,
        "INSERT INTO user_data (account_id, data_key, data_value, permission) VALUES (?, ?, ?, ?)"
        " ON CONFLICT (account_id, data_key) DO UPDATE SET data_value = excluded.data_value,"
        " permission = excluded.permission",
        {accountId, k, v, permission});
  });
}

std::map<std::string, DataEntry> SqlStore::userData(const std::string& accountId) {
  Lease db(*this);
  std::map<std::string, DataEntry> out;
  for (const auto& r : db.q("SELECT data_key, data_value, permission FROM user_data WHERE account_id = ?", {accountId}))
    out[text(r, 0)] = DataEntry{text(r, 1), text(r, 2)};
  return out;
}

// The link is one-way: the reverse pair is a row of its own. RETURNING yields a row only for a
// real insert, so a repeated add gives false and keeps the first added_at.
bool SqlStore::addFriend(const std::string& accountId, const std::string& friendId) {
  bool added = false;
  write([&](SqlConnection& db) {
    added = !q(db,
               "INSERT INTO friends (account_id, friend_id, added_at) VALUES (?, ?, ?)"
               " ON CONFLICT DO NOTHING RETURNING friend_id",
               {accountId, friendId, nowMicros()})
                 .empty();
  });
  return added;
}

// False when there was no such link; the friend's own link back is left alone.
bool SqlStore::removeFriend(const std::string& accountId, const std::string& friendId) {
  bool removed = false;
  write([&](SqlConnection& db) {
    removed =
        !q(db, "DELETE FROM friends WHERE account_id = ? AND friend_id = ? RETURNING friend_id", {accountId, friendId})
             .empty();
  });
  return removed;
}

std::vector<std::string> SqlStore::friends(const std::string& accountId) {
  Lease db(*this);
  std::vector<std::string> out;
  // Oldest first; friend_id settles equal times, so the order is the same on each call.
  for (const auto& r :
       db.q("SELECT friend_id FROM friends WHERE account_id = ? ORDER BY added_at, friend_id", {accountId}))
    out.push_back(text(r, 0));
  return out;
}

void SqlStore::addOutbox(const OutboxMail& mail) {
  write([&](SqlConnection& db) {
    q(db, "INSERT INTO outbox (id, created_at, email, subject, body) VALUES (?, ?, ?, ?, ?)",
      {randomHex(16), nowMicros(), mail.email, mail.subject, mail.body});
  });
}

std::vector<OutboxMail> SqlStore::outbox() {
  Lease db(*this);
  std::vector<OutboxMail> out;
  // Reading leaves the mails in place, so each call returns the whole outbox, oldest first.
  for (const auto& r : db.q("SELECT email, subject, body FROM outbox ORDER BY created_at, id", {}))
    out.push_back({text(r, 0), text(r, 1), text(r, 2)});
  return out;
}

}  // namespace rl::server
