#pragma once
// The one store interface the services use. Implementations: SQLite (one file, the default)
// and PostgreSQL (shared by several daemons). Every call is safe from any thread and is
// durable when it returns; every statement binds its parameters.

#include <cstdint>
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

// A coin movement the ledger refused (too few coins, a limit reached, an item owned already):
// nothing of it was applied. `status` and `code` are the HTTP reply's.
struct LedgerRefused : std::runtime_error {
  LedgerRefused(int status, std::string code, const std::string& message)
      : std::runtime_error(message), status(status), code(std::move(code)) {}
  int status;
  std::string code;
};

// At most `count` entries of a credit's reason for one account within the last `windowSeconds`
// (0: ever); past it the credit is refused with `status` and `code`.
struct CoinLimit {
  std::int64_t windowSeconds = 0;
  std::int64_t count = 0;
  int status = 429;
  std::string code;
};

// One ledger entry asked for. `requestId` is the caller's: the same account and request id
// again returns the first result and applies nothing.
struct CoinCredit {
  std::string accountId, reason, requestId, reference;
  std::int64_t amount = 0;  // negative takes coins away, never below 0
  std::vector<CoinLimit> limits;
  // The reason is paid once per reference (an invitee, say) per account.
  bool oncePerReference = false;
};

struct CoinPurchase {
  std::string accountId, requestId;
  std::string recordKey;  // the owned list the item joins: "Cues" or "Chats"
  int index = 0;
  std::int64_t price = 0;  // the catalogue's
};

struct CoinResult {
  std::int64_t amount = 0, balance = 0;
  bool replayed = false;  // the request id had been applied before: its first result
  std::string owned;      // a purchase: the owned list after it
};

struct EscrowStake {
  std::string accountId;
  std::int64_t amount = 0;
  std::string state;  // "open", "prize" or "refund"
};

// Entries reasons, as stored.
namespace coin_reason {
inline constexpr const char* Opening = "opening";  // the record's "Coins" when the ledger first met the account
inline constexpr const char* Device = "device";    // a client's write of "Coins" while such writes are let through
inline constexpr const char* Stake = "stake";
inline constexpr const char* Prize = "prize";
inline constexpr const char* Refund = "refund";
inline constexpr const char* Purchase = "purchase";
inline constexpr const char* Advert = "advert";
inline constexpr const char* Gift = "gift";
inline constexpr const char* Invite = "invite";
inline constexpr const char* Share = "share";
inline constexpr const char* Starting = "starting";  // a new account's first coins
inline constexpr const char* Grant = "grant";
}  // namespace coin_reason

// The record key the ledger's balance is mirrored into, which the game reads.
inline constexpr const char* kCoinsKey = "Coins";
// The game reads the balance as an int.
inline constexpr std::int64_t kMaxCoins = 2147483647;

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

  // Writes all the given keys in one transaction; other keys are untouched. A "Coins" value that
  // is a coin count (parseCoins) is also a `device` ledger entry moving the balance to it; any
  // other is stored as written and leaves the ledger's balance as it was.
  virtual void updateUserData(const std::string& accountId, const std::map<std::string, std::string>& values,
                              const std::string& permission) = 0;
  virtual std::map<std::string, DataEntry> userData(const std::string& accountId) = 0;

  // One-sided: adding B to A's list says nothing about B's list. False when already there.
  virtual bool addFriend(const std::string& accountId, const std::string& friendId) = 0;
  // False when there was no such friendship.
  virtual bool removeFriend(const std::string& accountId, const std::string& friendId) = 0;
  virtual std::vector<std::string> friends(const std::string& accountId) = 0;

  // The coin ledger. Every entry is written in one transaction with what it pays for, under a
  // lock of the account's balance row, so daemons sharing a PostgreSQL take turns per account.
  // Refusals throw LedgerRefused.
  virtual std::int64_t coinBalance(const std::string& accountId) = 0;
  virtual CoinResult creditCoins(const CoinCredit& credit) = 0;
  // Refused (409 AlreadyOwned) when the owned list already holds the item.
  virtual CoinResult buyItem(const CoinPurchase& purchase) = 0;

  // Escrow of a frame's stakes. Opening takes both stakes in one transaction (false: the frame
  // had escrow already and nothing is taken again); settling pays the whole escrow to the winner
  // and refunding gives each stake back, each once (false: nothing open for that frame).
  // `holder` names the daemon that keeps the frame alive (touchEscrow); escrow it has not touched
  // for a grace is refunded by whichever daemon notices (settleStaleEscrow).
  virtual bool openEscrow(const std::string& frameId, const std::vector<std::pair<std::string, std::int64_t>>& stakes,
                          const std::string& holder) = 0;
  virtual bool settleEscrow(const std::string& frameId, const std::string& winner) = 0;
  virtual bool refundEscrow(const std::string& frameId) = 0;
  virtual void touchEscrow(const std::string& holder) = 0;
  // Refunds the open escrow of other holders untouched for `graceSeconds`; the frames refunded.
  virtual std::vector<std::string> settleStaleEscrow(const std::string& holder, std::int64_t graceSeconds) = 0;
  virtual std::vector<EscrowStake> escrow(const std::string& frameId) = 0;
  virtual std::int64_t coinsInEscrow() = 0;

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

// A coin count as the record and the game write it: decimal digits (no sign, no blanks) from 0
// to kMaxCoins; nothing otherwise.
std::optional<std::int64_t> parseCoins(const std::string& text);

// Opaque account ids: 16 upper-case hexadecimal digits.
std::string newAccountId();
bool isAccountId(const std::string& s);

}  // namespace rl::server
