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

SqlStore::SqlStore(std::unique_ptr<SqlConnection> db) : db_(std::move(db)) {
  db_->transaction([&] {
    for (const char* s : kSchema) db_->query(s, {});
  });
}

std::vector<SqlRow> SqlStore::q(const std::string& sql, const std::vector<std::string>& params) {
  return db_->query(sql, params);
}

std::string SqlStore::insertAccount() {
  // 64 random bits: a collision is unlikely enough that retrying inside the caller's
  // transaction is not worth the code; the primary key would reject it loudly.
  std::string id = newAccountId();
  q("INSERT INTO accounts (id, display_name, created_at) VALUES (?, '', ?)", {id, nowMicros()});
  return id;
}

std::optional<SignIn> SqlStore::signInLinked(const char* table, const char* column, const std::string& key,
                                             bool create) {
  std::lock_guard lock(mutex_);
  std::optional<SignIn> out;
  const std::string select = std::string("SELECT account_id FROM ") + table + " WHERE " + column + " = ?";
  db_->transaction([&] {
    auto rows = q(select, {key});
    if (!rows.empty()) {
      out = SignIn{text(rows[0], 0), false};
      return;
    }
    if (!create) return;
    std::string id = insertAccount();
    // A second daemon may have linked the same key meanwhile; then its account wins and ours is rolled back.
    auto linked = q(std::string("INSERT INTO ") + table + " (" + column +
                        ", account_id) VALUES (?, ?) ON CONFLICT DO NOTHING RETURNING account_id",
                    {key, id});
    if (linked.empty()) throw std::runtime_error("sign-in raced with another daemon; retry");
    out = SignIn{id, true};
  });
  return out;
}

std::optional<SignIn> SqlStore::signInCustom(const std::string& customIdDigest, bool create) {
  return signInLinked("custom_ids", "digest", customIdDigest, create);
}

std::optional<SignIn> SqlStore::signInSocial(const std::string& socialUserId, bool create) {
  return signInLinked("social_ids", "social_user_id", socialUserId, create);
}

std::optional<std::string> SqlStore::createEmailAccount(const std::string& email, const std::string& passwordHash) {
  std::lock_guard lock(mutex_);
  std::optional<std::string> out;
  db_->transaction([&] {
    if (!q("SELECT account_id FROM email_accounts WHERE email = ?", {email}).empty()) return;
    std::string id = insertAccount();
    auto rows = q("INSERT INTO email_accounts (email, account_id, password_hash) VALUES (?, ?, ?)"
                  " ON CONFLICT DO NOTHING RETURNING account_id",
                  {email, id, passwordHash});
    if (rows.empty()) throw std::runtime_error("registration raced with another daemon; retry");
    out = id;
  });
  return out;
}

std::optional<EmailAccount> SqlStore::findEmailAccount(const std::string& email) {
  std::lock_guard lock(mutex_);
  auto rows = q("SELECT account_id, password_hash FROM email_accounts WHERE email = ?", {email});
  if (rows.empty()) return std::nullopt;
  return EmailAccount{text(rows[0], 0), text(rows[0], 1)};
}

bool SqlStore::accountExists(const std::string& accountId) {
  std::lock_guard lock(mutex_);
  return !q("SELECT 1 FROM accounts WHERE id = ?", {accountId}).empty();
}

std::optional<std::string> SqlStore::accountForSocialUser(const std::string& socialUserId) {
  std::lock_guard lock(mutex_);
  auto rows = q("SELECT account_id FROM social_ids WHERE social_user_id = ?", {socialUserId});
  if (rows.empty()) return std::nullopt;
  return text(rows[0], 0);
}

std::optional<std::string> SqlStore::socialUserOf(const std::string& accountId) {
  std::lock_guard lock(mutex_);
  auto rows = q("SELECT social_user_id FROM social_ids WHERE account_id = ?", {accountId});
  if (rows.empty()) return std::nullopt;
  return text(rows[0], 0);
}

void SqlStore::setDisplayName(const std::string& accountId, const std::string& name) {
  std::lock_guard lock(mutex_);
  q("UPDATE accounts SET display_name = ? WHERE id = ?", {name, accountId});
}

std::string SqlStore::displayName(const std::string& accountId) {
  std::lock_guard lock(mutex_);
  auto rows = q("SELECT display_name FROM accounts WHERE id = ?", {accountId});
  return rows.empty() ? std::string() : text(rows[0], 0);
}

void SqlStore::updateUserData(const std::string& accountId, const std::map<std::string, std::string>& values,
                              const std::string& permission) {
  std::lock_guard lock(mutex_);
  db_->transaction([&] {
    for (const auto& [k, v] : values)
      q("INSERT INTO user_data (account_id, data_key, data_value, permission) VALUES (?, ?, ?, ?)"
        " ON CONFLICT (account_id, data_key) DO UPDATE SET data_value = excluded.data_value,"
        " permission = excluded.permission",
        {accountId, k, v, permission});
  });
}

std::map<std::string, DataEntry> SqlStore::userData(const std::string& accountId) {
  std::lock_guard lock(mutex_);
  std::map<std::string, DataEntry> out;
  for (const auto& r : q("SELECT data_key, data_value, permission FROM user_data WHERE account_id = ?", {accountId}))
    out[text(r, 0)] = DataEntry{text(r, 1), text(r, 2)};
  return out;
}

bool SqlStore::addFriend(const std::string& accountId, const std::string& friendId) {
  std::lock_guard lock(mutex_);
  return !q("INSERT INTO friends (account_id, friend_id, added_at) VALUES (?, ?, ?)"
            " ON CONFLICT DO NOTHING RETURNING friend_id",
            {accountId, friendId, nowMicros()})
              .empty();
}

bool SqlStore::removeFriend(const std::string& accountId, const std::string& friendId) {
  std::lock_guard lock(mutex_);
  return !q("DELETE FROM friends WHERE account_id = ? AND friend_id = ? RETURNING friend_id", {accountId, friendId})
              .empty();
}

std::vector<std::string> SqlStore::friends(const std::string& accountId) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& r : q("SELECT friend_id FROM friends WHERE account_id = ? ORDER BY added_at, friend_id", {accountId}))
    out.push_back(text(r, 0));
  return out;
}

void SqlStore::addOutbox(const OutboxMail& mail) {
  std::lock_guard lock(mutex_);
  q("INSERT INTO outbox (id, created_at, email, subject, body) VALUES (?, ?, ?, ?, ?)",
    {randomHex(16), nowMicros(), mail.email, mail.subject, mail.body});
}

std::vector<OutboxMail> SqlStore::outbox() {
  std::lock_guard lock(mutex_);
  std::vector<OutboxMail> out;
  for (const auto& r : q("SELECT email, subject, body FROM outbox ORDER BY created_at, id", {}))
    out.push_back({text(r, 0), text(r, 1), text(r, 2)});
  return out;
}

}  // namespace rl::server
