#pragma once
// The store's logic written once in portable SQL over a minimal connection, so SQLite and
// PostgreSQL run the very same statements. Placeholders are "?"; drivers bind, never splice.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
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
};

class SqlStore final : public Store {
 public:
  explicit SqlStore(std::unique_ptr<SqlConnection> db);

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
  void addOutbox(const OutboxMail& mail) override;
  std::vector<OutboxMail> outbox() override;

 private:
  std::optional<SignIn> signInLinked(const char* table, const char* column, const std::string& key, bool create);
  std::string insertAccount();
  std::vector<SqlRow> q(const std::string& sql, const std::vector<std::string>& params = {});

  // One connection, used by one request at a time.
  std::mutex mutex_;
  std::unique_ptr<SqlConnection> db_;
};

}  // namespace rl::server
