// The coin ledger over the store's portable SQL. A balance row per account is the lock every
// movement of that account's coins takes first (UPDATE, which PostgreSQL holds to the commit and
// SQLite's single writer serialises anyway); the entries are the history and the idempotency
// record, and the record's "Coins" mirrors the balance for the game to read.

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>

#include "server/common/Crypto.h"
#include "server/store/SqlStore.h"

namespace rl::server {

const char* const kLedgerSchema[] = {
    "CREATE TABLE IF NOT EXISTS ledger_balances (account_id TEXT PRIMARY KEY, balance BIGINT NOT NULL"
    " CHECK (balance >= 0))",
    "CREATE TABLE IF NOT EXISTS ledger_entries (account_id TEXT NOT NULL, request_id TEXT NOT NULL,"
    " amount BIGINT NOT NULL, balance BIGINT NOT NULL, reason TEXT NOT NULL, reference TEXT NOT NULL,"
    " created_at BIGINT NOT NULL, PRIMARY KEY (account_id, request_id))",
    "CREATE INDEX IF NOT EXISTS ledger_entries_by_reason ON ledger_entries (account_id, reason, created_at)",
    "CREATE TABLE IF NOT EXISTS ledger_escrow (frame_id TEXT NOT NULL, account_id TEXT NOT NULL,"
    " amount BIGINT NOT NULL, state TEXT NOT NULL, holder TEXT NOT NULL, touched_at BIGINT NOT NULL,"
    " settled_at BIGINT, PRIMARY KEY (frame_id, account_id))",
    "CREATE INDEX IF NOT EXISTS ledger_escrow_open ON ledger_escrow (state, touched_at)",
};
const std::size_t kLedgerSchemaSize = std::size(kLedgerSchema);

namespace {

std::int64_t nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}
std::string text(const SqlRow& r, std::size_t i) { return i < r.size() && r[i] ? *r[i] : std::string(); }
std::int64_t number(const SqlRow& r, std::size_t i) {
  std::string t = text(r, i);
  return t.empty() ? 0 : std::stoll(t);
}
std::vector<SqlRow> q(SqlConnection& c, const std::string& sql, const std::vector<std::string>& params = {}) {
  for (const auto& p : params)
    if (p.find('\0') != std::string::npos) throw std::invalid_argument("store: a text value holds a NUL character");
  return c.query(sql, params);
}
std::string str(std::int64_t v) { return std::to_string(v); }

// What an old record held, read kindly: nobody loses coins to the ledger's stricter format.
std::int64_t openingValue(const std::string& t) {
  std::size_t i = t.find_first_not_of(" \t");
  if (i == std::string::npos || t[i] == '-') return 0;
  std::int64_t v = 0;
  bool digits = false;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    digits = true;
    v = std::min<std::int64_t>(v * 10 + (t[i] - '0'), kMaxCoins);
  }
  return digits ? v : 0;
}

// The account's balance row, made from its record's "Coins" the first time the ledger meets it.
void ensureBalance(SqlConnection& db, const std::string& account) {
  if (!q(db, "SELECT 1 FROM ledger_balances WHERE account_id = ?", {account}).empty()) return;
  auto rec = q(db, "SELECT data_value FROM user_data WHERE account_id = ? AND data_key = ?", {account, kCoinsKey});
  const std::int64_t opening = rec.empty() ? 0 : openingValue(text(rec[0], 0));
  // Another daemon may make it meanwhile: its row stands (this insert waits for it, then does nothing).
  if (q(db,
        "INSERT INTO ledger_balances (account_id, balance) VALUES (?, ?) ON CONFLICT DO NOTHING RETURNING account_id",
        {account, str(opening)})
          .empty())
    return;
  if (!rec.empty())
    q(db,
      "INSERT INTO ledger_entries (account_id, request_id, amount, balance, reason, reference, created_at)"
      " VALUES (?, ?, ?, ?, ?, '', ?)",
      {account, coin_reason::Opening, str(opening), str(opening), coin_reason::Opening, str(nowMicros())});
}

// Takes the account's lock (its balance row, held to the commit) and returns the balance as it
// stands once the lock is ours; an account the ledger has not met is opened first.
std::int64_t lockBalance(SqlConnection& db, const std::string& account) {
  const char* lock = "UPDATE ledger_balances SET balance = balance WHERE account_id = ? RETURNING balance";
  auto rows = q(db, lock, {account});
  if (rows.empty()) {
    if (q(db, "SELECT 1 FROM accounts WHERE id = ?", {account}).empty())
      throw LedgerRefused(404, "AccountNotFound", "no such account");
    ensureBalance(db, account);
    rows = q(db, lock, {account});
  }
  return rows.empty() ? 0 : number(rows[0], 0);
}

void mirrorCoins(SqlConnection& db, const std::string& account, std::int64_t balance) {
  q(db,
    "INSERT INTO user_data (account_id, data_key, data_value, permission) VALUES (?, ?, ?, 'Public')"
    " ON CONFLICT (account_id, data_key) DO UPDATE SET data_value = excluded.data_value",
    {account, kCoinsKey, str(balance)});
}

struct Entry {
  std::string account, reason, requestId, reference;
  std::int64_t amount = 0;
  const std::vector<CoinLimit>* limits = nullptr;
  bool oncePerReference = false;
  // A client's write of the balance: the amount is whatever moves the balance to this (none when
  // it is there already), its request id is new each time, and the caller writes the record.
  std::optional<std::int64_t> target = std::nullopt;
};

// One entry, inside the caller's transaction. `check` runs once the request is known to be new
// (a replay returns the first result without it) and may refuse by throwing.
CoinResult applyEntry(SqlConnection& db, const Entry& e, const std::function<void()>& check = {}) {
  // Counts, the replay check and the balance are read under the lock, so they hold to the commit.
  const std::int64_t before = lockBalance(db, e.account);
  if (!e.target) {
    auto prior =
        q(db, "SELECT amount, balance, reason, reference FROM ledger_entries WHERE account_id = ? AND request_id = ?",
          {e.account, e.requestId});
    if (!prior.empty()) {
      if (text(prior[0], 2) != e.reason || text(prior[0], 3) != e.reference)
        throw LedgerRefused(409, "RequestIdReused", "this request id was used for another coin request");
      return {number(prior[0], 0), number(prior[0], 1), true, {}};
    }
  }
  const std::int64_t now = nowMicros();
  if (e.limits)
    for (const auto& l : *e.limits) {
      const std::int64_t since = l.windowSeconds > 0 ? now - l.windowSeconds * 1'000'000 : -1;
      auto n = q(db, "SELECT COUNT(*) FROM ledger_entries WHERE account_id = ? AND reason = ? AND created_at > ?",
                 {e.account, e.reason, str(since)});
      if (!n.empty() && number(n[0], 0) >= l.count)
        throw LedgerRefused(l.status, l.code, "the limit of " + e.reason + " rewards is reached; try again later");
    }
  if (e.oncePerReference && !q(db, "SELECT 1 FROM ledger_entries WHERE account_id = ? AND reason = ? AND reference = ?",
                               {e.account, e.reason, e.reference})
                                 .empty())
    throw LedgerRefused(409, "AlreadyRewarded", "this " + e.reason + " was rewarded before");
  if (check) check();
  const std::int64_t amount = e.target ? *e.target - before : e.amount;
  if (e.target && amount == 0) return {0, before, false, {}};
  const std::int64_t balance = before + amount;
  if (balance < 0) throw LedgerRefused(409, "NotEnoughCoins", "not enough coins");
  if (balance > kMaxCoins) throw LedgerRefused(409, "BalanceTooLarge", "the balance would pass 2147483647 coins");
  q(db, "UPDATE ledger_balances SET balance = ? WHERE account_id = ?", {str(balance), e.account});
  q(db,
    "INSERT INTO ledger_entries (account_id, request_id, amount, balance, reason, reference, created_at)"
    " VALUES (?, ?, ?, ?, ?, ?, ?)",
    {e.account, e.requestId, str(amount), str(balance), e.reason, e.reference, str(now)});
  if (!e.target) mirrorCoins(db, e.account, balance);
  return {amount, balance, false, {}};
}

std::string derivedRequest(const char* reason, const std::string& frameId) {
  return std::string(reason) + ":" + frameId;
}

}  // namespace

void openLedgerBalances(SqlConnection& db) {
  auto rows = q(db,
                "SELECT account_id FROM user_data u WHERE data_key = ? AND NOT EXISTS"
                " (SELECT 1 FROM ledger_balances b WHERE b.account_id = u.account_id)",
                {kCoinsKey});
  for (const auto& r : rows) ensureBalance(db, text(r, 0));
  if (!rows.empty()) spdlog::info("ledger: {} accounts opened from their recorded coins", rows.size());
}

void applyDeviceCoins(SqlConnection& db, const std::string& accountId, std::int64_t value) {
  Entry e{accountId, coin_reason::Device, derivedRequest(coin_reason::Device, randomHex(12)), "", 0};
  e.target = value;
  applyEntry(db, e);
}

void SqlStore::writeLedger(const std::function<void(SqlConnection&)>& body) {
  struct Refused {};
  std::optional<LedgerRefused> refused;
  try {
    write([&](SqlConnection& db) {
      try {
        body(db);
      } catch (const LedgerRefused& e) {
        refused.emplace(e.status, std::string(e.code), std::string(e.what()));
        throw Refused{};
      }
    });
  } catch (const Refused&) {
    throw LedgerRefused(refused->status, refused->code, std::string(refused->what()));
  }
}

std::int64_t SqlStore::coinBalance(const std::string& accountId) {
  {
    Lease db(*this);
    auto rows = db.q("SELECT balance FROM ledger_balances WHERE account_id = ?", {accountId});
    if (!rows.empty()) return number(rows[0], 0);
  }
  // Not met yet: open it, so the balance read is the one every later entry starts from.
  std::int64_t out = 0;
  writeLedger([&](SqlConnection& db) {
    ensureBalance(db, accountId);
    auto rows = q(db, "SELECT balance FROM ledger_balances WHERE account_id = ?", {accountId});
    out = rows.empty() ? 0 : number(rows[0], 0);
  });
  return out;
}

CoinResult SqlStore::creditCoins(const CoinCredit& c) {
  CoinResult out;
  writeLedger([&](SqlConnection& db) {
    out = applyEntry(db, {c.accountId, c.reason, c.requestId, c.reference, c.amount, &c.limits, c.oncePerReference});
  });
  return out;
}

namespace {
std::string quotedIndex(int index) { return "'" + std::to_string(index) + "'"; }
}  // namespace

CoinResult SqlStore::buyItem(const CoinPurchase& p) {
  CoinResult out;
  writeLedger([&](SqlConnection& db) {
    const std::string reference = p.recordKey + ":" + std::to_string(p.index);
    auto readList = [&] {
      auto rows =
          q(db, "SELECT data_value FROM user_data WHERE account_id = ? AND data_key = ?", {p.accountId, p.recordKey});
      return rows.empty() ? std::string() : text(rows[0], 0);
    };
    std::string list;
    out = applyEntry(db, {p.accountId, coin_reason::Purchase, p.requestId, reference, -p.price}, [&] {
      list = readList();
      // The game's format: quoted indices joined by ';' ('1' never matches inside '10').
      if (list.find(quotedIndex(p.index)) != std::string::npos)
        throw LedgerRefused(409, "AlreadyOwned", "this item is owned already");
    });
    if (out.replayed) {
      out.owned = readList();
      return;
    }
    list += ";" + quotedIndex(p.index);
    q(db,
      "INSERT INTO user_data (account_id, data_key, data_value, permission) VALUES (?, ?, ?, 'Public')"
      " ON CONFLICT (account_id, data_key) DO UPDATE SET data_value = excluded.data_value",
      {p.accountId, p.recordKey, list});
    out.owned = list;
  });
  return out;
}

bool SqlStore::openEscrow(const std::string& frameId, const std::vector<std::pair<std::string, std::int64_t>>& stakes,
                          const std::string& holder) {
  if (stakes.empty()) throw LedgerRefused(400, "InvalidParameter", "a frame's escrow needs its stakes");
  for (std::size_t i = 0; i < stakes.size(); ++i) {
    if (stakes[i].second < 0) throw LedgerRefused(400, "InvalidParameter", "a stake is never negative");
    for (std::size_t j = 0; j < i; ++j)
      if (stakes[j].first == stakes[i].first) throw LedgerRefused(400, "InvalidParameter", "one stake per player");
  }
  bool opened = false;
  bool raced = false;
  try {
    writeLedger([&](SqlConnection& db) {
      if (!q(db, "SELECT 1 FROM ledger_escrow WHERE frame_id = ?", {frameId}).empty()) return;
      const std::string now = str(nowMicros());
      for (const auto& [account, amount] : stakes) {
        applyEntry(db, {account, coin_reason::Stake, derivedRequest(coin_reason::Stake, frameId), frameId, -amount});
        if (q(db,
              "INSERT INTO ledger_escrow (frame_id, account_id, amount, state, holder, touched_at)"
              " VALUES (?, ?, ?, 'open', ?, ?) ON CONFLICT DO NOTHING RETURNING frame_id",
              {frameId, account, str(amount), holder, now})
                .empty()) {
          raced = true;  // another daemon opened the same frame meanwhile: its escrow stands
          throw std::runtime_error("escrow opened twice");
        }
      }
      opened = true;
    });
  } catch (...) {
    if (!raced) throw;
  }
  return opened;
}

bool SqlStore::settleEscrow(const std::string& frameId, const std::string& winner) {
  bool paid = false;
  writeLedger([&](SqlConnection& db) {
    // The state change is the claim: of two daemons settling at once, the second finds nothing open.
    auto rows = q(db,
                  "UPDATE ledger_escrow SET state = 'prize', settled_at = ? WHERE frame_id = ? AND state = 'open'"
                  " RETURNING account_id, amount",
                  {str(nowMicros()), frameId});
    if (rows.empty()) return;
    std::int64_t pot = 0;
    bool inFrame = false;
    for (const auto& r : rows) {
      pot += number(r, 1);
      inFrame = inFrame || text(r, 0) == winner;
    }
    if (!inFrame) throw LedgerRefused(400, "NotInFrame", "the winner named did not play this frame");
    applyEntry(db, {winner, coin_reason::Prize, derivedRequest(coin_reason::Prize, frameId), frameId, pot});
    paid = true;
  });
  return paid;
}

bool SqlStore::refundEscrow(const std::string& frameId) {
  bool refunded = false;
  writeLedger([&](SqlConnection& db) {
    auto rows = q(db,
                  "UPDATE ledger_escrow SET state = 'refund', settled_at = ? WHERE frame_id = ? AND state = 'open'"
                  " RETURNING account_id, amount",
                  {str(nowMicros()), frameId});
    for (const auto& r : rows)
      applyEntry(
          db, {text(r, 0), coin_reason::Refund, derivedRequest(coin_reason::Refund, frameId), frameId, number(r, 1)});
    refunded = !rows.empty();
  });
  return refunded;
}

void SqlStore::touchEscrow(const std::string& holder) {
  writeLedger([&](SqlConnection& db) {
    q(db, "UPDATE ledger_escrow SET touched_at = ? WHERE holder = ? AND state = 'open'", {str(nowMicros()), holder});
  });
}

std::vector<std::string> SqlStore::settleStaleEscrow(const std::string& holder, std::int64_t graceSeconds) {
  std::vector<std::string> frames;
  {
    Lease db(*this);
    for (const auto& r : db.q("SELECT DISTINCT frame_id FROM ledger_escrow WHERE state = 'open' AND holder <> ?"
                              " AND touched_at < ? ORDER BY frame_id LIMIT 256",
                              {holder, str(nowMicros() - graceSeconds * 1'000'000)}))
      frames.push_back(text(r, 0));
  }
  std::vector<std::string> refunded;
  for (const auto& f : frames)
    if (refundEscrow(f)) refunded.push_back(f);  // another daemon may have been first
  return refunded;
}

std::vector<EscrowStake> SqlStore::escrow(const std::string& frameId) {
  Lease db(*this);
  std::vector<EscrowStake> out;
  for (const auto& r :
       db.q("SELECT account_id, amount, state FROM ledger_escrow WHERE frame_id = ? ORDER BY account_id", {frameId}))
    out.push_back({text(r, 0), number(r, 1), text(r, 2)});
  return out;
}

std::int64_t SqlStore::coinsInEscrow() {
  Lease db(*this);
  auto rows = db.q("SELECT COALESCE(SUM(amount), 0) FROM ledger_escrow WHERE state = 'open'", {});
  return rows.empty() ? 0 : number(rows[0], 0);
}

}  // namespace rl::server
