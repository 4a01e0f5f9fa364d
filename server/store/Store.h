#pragma once
// The one store interface the services use. Implementations: SQLite (one file, the default)
// and PostgreSQL (shared by several daemons). Every call is safe from any thread and is
// durable when it returns; every statement binds its parameters.

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace rl::server {

// A write refused for want of room on the store's disk (SQLite's SQLITE_FULL or ENOSPC,
// PostgreSQL's disk_full): nothing of it was stored, and what was stored before stays.
struct StorageFull : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct SignIn {
  std::string accountId;
  bool created = false;
};

struct EmailAccount {
  std::string accountId;
  std::string passwordHash;
};

struct DataEntry {
  std::string value;
  std::string permission;  // "Public" or "Private"
  bool operator==(const DataEntry&) const = default;
};

struct OutboxMail {
  std::string email, subject, body;
  bool operator==(const OutboxMail&) const = default;
};

class Store {
 public:
  virtual ~Store() = default;

  // Custom ids arrive already digested; the store never sees the credential itself.
  // Empty when the account is missing and `create` is false.
  virtual std::optional<SignIn> signInCustom(const std::string& customIdDigest, bool create) = 0;
  virtual std::optional<SignIn> signInSocial(const std::string& socialUserId, bool create) = 0;
  // The new account id; empty when the address is taken.
  virtual std::optional<std::string> createEmailAccount(const std::string& email, const std::string& passwordHash) = 0;
  virtual std::optional<EmailAccount> findEmailAccount(const std::string& email) = 0;
  virtual bool accountExists(const std::string& accountId) = 0;
  virtual std::optional<std::string> accountForSocialUser(const std::string& socialUserId) = 0;
  virtual std::optional<std::string> socialUserOf(const std::string& accountId) = 0;

  virtual void setDisplayName(const std::string& accountId, const std::string& name) = 0;
  virtual std::string displayName(const std::string& accountId) = 0;

  // Writes all the given keys in one transaction; other keys are untouched.
  virtual void updateUserData(const std::string& accountId, const std::map<std::string, std::string>& values,
                              const std::string& permission) = 0;
  virtual std::map<std::string, DataEntry> userData(const std::string& accountId) = 0;

  // One-sided: adding B to A's list says nothing about B's list. False when already there.
  virtual bool addFriend(const std::string& accountId, const std::string& friendId) = 0;
  // False when there was no such friendship.
  virtual bool removeFriend(const std::string& accountId, const std::string& friendId) = 0;
  virtual std::vector<std::string> friends(const std::string& accountId) = 0;

  virtual void addOutbox(const OutboxMail& mail) = 0;
  virtual std::vector<OutboxMail> outbox() = 0;

  // True when opening made the schema: the store was missing or empty.
  virtual bool createdNow() const = 0;
  // True when a read never waits on a network or on writers (SQLite under WAL): cheap enough to
  // answer on a thread that serves other connections too.
  virtual bool localReads() const { return false; }
};

// "sqlite:<path>" (or a bare path) opens SQLite; "postgresql://..." or "postgres://..." opens PostgreSQL.
// Throws std::runtime_error when the store cannot be opened or its schema made.
// `groupCommit` (SQLite only): one writer commits the writes that arrive together in one transaction.
bool isPostgresUrl(const std::string& url);
std::unique_ptr<Store> openStore(const std::string& url, bool groupCommit = true);
std::unique_ptr<Store> openSqliteStore(const std::string& path, bool groupCommit = true);
std::unique_ptr<Store> openPostgresStore(const std::string& url);

// Opaque account ids: 16 upper-case hexadecimal digits.
std::string newAccountId();
bool isAccountId(const std::string& s);

}  // namespace rl::server
