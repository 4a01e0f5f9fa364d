#include "server/store/SqlStore.h"

#include <chrono>

#include "server/common/Crypto.h"

namespace rl::server {

namespace {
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
  return std::to_string(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}
std::string text(const SqlRow& r, std::size_t i) { return i < r.size() && r[i] ? *r[i] : std::string(); }
}  // namespace

SqlStore::Lease::Lease(SqlStore& s) : s_(s) {
  std::unique_lock lock(s.mutex_);
  s.freed_.wait(lock, [&] { return !s.idle_.empty() || s.open_ < s.poolSize_; });
  if (!s.idle_.empty()) {
    c_ = std::move(s.idle_.back());
    s.idle_.pop_back();
    return;
  }
  ++s.open_;
  lock.unlock();
  try {
    c_ = s.connect_();
  } catch (...) {
    std::lock_guard again(s.mutex_);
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

SqlStore::SqlStore(Connect connect, std::size_t poolSize) : connect_(std::move(connect)), poolSize_(poolSize) {
  Lease db(*this);
  try {
    db.q("SELECT 1 FROM accounts LIMIT 1");
  } catch (const std::exception&) {
    fresh_ = true;
  }
  db->transaction([&] {
    for (const char* s : kSchema) db.q(s);
  });
}

std::string SqlStore::insertAccount(Lease& db) {
  // 64 random bits: a collision is unlikely enough that the primary key refusing it loudly will do.
  std::string id = newAccountId();
  db.q("INSERT INTO accounts (id, display_name, created_at) VALUES (?, '', ?)", {id, nowMicros()});
  return id;
}

std::optional<SignIn> SqlStore::signInLinked(const char* table, const char* column, const std::string& key,
                                             bool create) {
  const std::string select = std::string("SELECT account_id FROM ") + table + " WHERE " + column + " = ?";
  const std::string link = std::string("INSERT INTO ") + table + " (" + column +
                           ", account_id) VALUES (?, ?) ON CONFLICT DO NOTHING RETURNING account_id";
  Lease db(*this);
  // Two daemons may create the same link at once; the loser rolls back its account and reads the winner's.
  for (int attempt = 0;; ++attempt) {
    std::optional<SignIn> out;
    bool raced = false;
    db->transaction([&] {
      auto rows = db.q(select, {key});
      if (!rows.empty()) {
        out = SignIn{text(rows[0], 0), false};
        return;
      }
      if (!create) return;
      std::string id = insertAccount(db);
      if (db.q(link, {key, id}).empty()) {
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

std::optional<std::string> SqlStore::createEmailAccount(const std::string& email, const std::string& passwordHash) {
  Lease db(*this);
  std::optional<std::string> out;
  bool taken = false;
  try {
    db->transaction([&] {
      if (!db.q("SELECT account_id FROM email_accounts WHERE email = ?", {email}).empty()) return;
      std::string id = insertAccount(db);
      auto rows = db.q("INSERT INTO email_accounts (email, account_id, password_hash) VALUES (?, ?, ?)"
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
  Lease db(*this);
  db.q("UPDATE accounts SET display_name = ? WHERE id = ?", {name, accountId});
}

std::string SqlStore::displayName(const std::string& accountId) {
  Lease db(*this);
  auto rows = db.q("SELECT display_name FROM accounts WHERE id = ?", {accountId});
  return rows.empty() ? std::string() : text(rows[0], 0);
}

void SqlStore::updateUserData(const std::string& accountId, const std::map<std::string, std::string>& values,
                              const std::string& permission) {
  Lease db(*this);
  db->transaction([&] {
    for (const auto& [k, v] : values)
      db.q("INSERT INTO user_data (account_id, data_key, data_value, permission) VALUES (?, ?, ?, ?)"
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

bool SqlStore::addFriend(const std::string& accountId, const std::string& friendId) {
  Lease db(*this);
  return !db.q("INSERT INTO friends (account_id, friend_id, added_at) VALUES (?, ?, ?)"
            " ON CONFLICT DO NOTHING RETURNING friend_id",
            {accountId, friendId, nowMicros()})
              .empty();
}

bool SqlStore::removeFriend(const std::string& accountId, const std::string& friendId) {
  Lease db(*this);
  return !db.q("DELETE FROM friends WHERE account_id = ? AND friend_id = ? RETURNING friend_id", {accountId, friendId})
              .empty();
}

std::vector<std::string> SqlStore::friends(const std::string& accountId) {
  Lease db(*this);
  std::vector<std::string> out;
  for (const auto& r : db.q("SELECT friend_id FROM friends WHERE account_id = ? ORDER BY added_at, friend_id", {accountId}))
    out.push_back(text(r, 0));
  return out;
}

void SqlStore::addOutbox(const OutboxMail& mail) {
  Lease db(*this);
  db.q("INSERT INTO outbox (id, created_at, email, subject, body) VALUES (?, ?, ?, ?, ?)",
    {randomHex(16), nowMicros(), mail.email, mail.subject, mail.body});
}

std::vector<OutboxMail> SqlStore::outbox() {
  Lease db(*this);
  std::vector<OutboxMail> out;
  for (const auto& r : db.q("SELECT email, subject, body FROM outbox ORDER BY created_at, id", {}))
    out.push_back({text(r, 0), text(r, 1), text(r, 2)});
  return out;
}

}  // namespace rl::server
