/*
 * Keeps each failure count as a database row named by its kind and key. An attempt touches up to
 * three rows: allowed reads them in one query, failed raises all three in one transaction, and
 * succeeded deletes the pair's row. Times travel as decimal text in milliseconds and are cast to
 * BIGINT in the SQL, where the comparisons are made. The only count held in the process is the one
 * that decides when to sweep.
 */
#include <atomic>
#include <chrono>

#include "server/accounts/LoginThrottle.h"
#include "server/store/SqlStore.h"

namespace rl::server {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

// A steady clock would not do: its starting point is particular to a machine, so times written by
// one daemon would mean nothing to another.
std::string wallMillis() {
  return std::to_string(duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}
// Five minutes become "300000", and the block of one minute below becomes "60000".
const std::string kWindowMs = std::to_string(duration_cast<milliseconds>(kLoginWindow).count());
const std::string kBlockMs = std::to_string(duration_cast<milliseconds>(kLoginBlock).count());
// Rows whose window and block have both passed are swept once in this many failures.
constexpr unsigned kSweepEvery = 256;

// Kinds of count, as in LoginThrottle: address from a source, source, address.
const std::string kPair = "pair", kSource = "source", kEmail = "email";

class SharedLoginThrottle final : public LoginLimiter {
 public:
  SharedLoginThrottle(const std::string& url, LoginLimits limits) : db_(url), limits_(limits) {
    db_.run([](SqlConnection& c) {
      c.transaction([&] {
        // IF NOT EXISTS alone does not cover two daemons creating the table at the same moment, so
        // the lock statement runs first, in the same transaction.
        c.query(kSchemaLock, {});
        c.query(
            "CREATE TABLE IF NOT EXISTS login_failures (kind TEXT NOT NULL, k TEXT NOT NULL, failures INTEGER NOT NULL,"
            " window_start BIGINT NOT NULL, blocked_until BIGINT NOT NULL, PRIMARY KEY (kind, k))",
            {});
      });
    });
  }

  bool allowed(const std::string& email, const std::string& source) override {
    const std::string now = wallMillis();
    // 1: blocked now; 2: failed within the window.
    auto rows = db_.run([&](SqlConnection& c) {
      return c.query(
          "SELECT kind, CASE WHEN blocked_until > CAST(? AS BIGINT) THEN 1 ELSE 0 END,"
          " CASE WHEN CAST(? AS BIGINT) - window_start <= CAST(? AS BIGINT) THEN 1 ELSE 0 END"
          " FROM login_failures WHERE (kind = ? AND k = ?) OR (kind = ? AND k = ?) OR (kind = ? AND k = ?)",
          {now, now, kWindowMs, kPair, pairKey(email, source), kSource, source, kEmail, email});
    });
    // A count without a row leaves its flags false, so a first attempt is allowed.
    bool pairBlocked = false, pairRecent = false, sourceBlocked = false, emailBlocked = false;
    for (const auto& r : rows) {
      if (r.size() < 3 || !r[0] || !r[1] || !r[2]) continue;
      bool blocked = *r[1] == "1";
      if (*r[0] == kPair)
        pairBlocked = blocked, pairRecent = *r[2] == "1";
      else if (*r[0] == kSource)
        sourceBlocked = blocked;
      else if (*r[0] == kEmail)
        emailBlocked = blocked;
    }
    if (sourceBlocked || pairBlocked) return false;
    // A blocked address still admits a source whose pair has no row or only an old one.
    return !(emailBlocked && pairRecent);
  }

  void failed(const std::string& email, const std::string& source) override {
    const std::string now = wallMillis();
    // True on the 256th failure of this process, the 512th and so on.
    const bool sweep = ++failures_ % kSweepEvery == 0;
    db_.run([&](SqlConnection& c) {
      c.transaction([&] {
        count(c, kPair, pairKey(email, source), limits_.perPair, now);
        count(c, kSource, source, limits_.perSource, now);
        count(c, kEmail, email, limits_.perEmail, now);
        if (sweep)
          c.query(
              "DELETE FROM login_failures WHERE blocked_until <= CAST(? AS BIGINT)"
              " AND CAST(? AS BIGINT) - window_start > CAST(? AS BIGINT)",
              {now, now, kWindowMs});
      });
    });
  }

  void succeeded(const std::string& email, const std::string& source) override {
    // Only this pair's count: a sign-in to an account of its own must not wash a source's spray away.
    db_.run([&](SqlConnection& c) {
      c.query("DELETE FROM login_failures WHERE kind = ? AND k = ?", {kPair, pairKey(email, source)});
    });
  }

 private:
  static std::string pairKey(const std::string& email, const std::string& source) { return source + '\n' + email; }

  // One more failure within the window (a new window once it has passed); at the limit, a block
  // and a fresh count. The upsert locks the row, so daemons counting at once add up.
  static void count(SqlConnection& c, const std::string& kind, const std::string& key, int limit,
                    const std::string& now) {
    // EXCLUDED.window_start is the current time. With a window begun at 0, a failure at 300000 ms
    // still adds to it, while one at 300001 starts again at 1. The update leaves blocked_until
    // alone, so a new window does not end a running block.
    auto r = c.query(
        "INSERT INTO login_failures (kind, k, failures, window_start, blocked_until) VALUES (?, ?, 1, CAST(? AS "
        "BIGINT), 0)"
        " ON CONFLICT (kind, k) DO UPDATE SET"
        " failures = CASE WHEN EXCLUDED.window_start - login_failures.window_start > CAST(? AS BIGINT) THEN 1"
        " ELSE login_failures.failures + 1 END,"
        " window_start = CASE WHEN EXCLUDED.window_start - login_failures.window_start > CAST(? AS BIGINT)"
        " THEN EXCLUDED.window_start ELSE login_failures.window_start END"
        " RETURNING failures",
        {kind, key, now, kWindowMs, kWindowMs});
    // With a limit of 5, counts 1 to 4 return here and the fifth goes on to set the block.
    if (r.empty() || r[0].empty() || !r[0][0] || std::stoi(*r[0][0]) < limit) return;
    // Moving window_start to now also keeps the pair recent for allowed after its own block ends,
    // so it stays refused while the address is blocked.
    c.query(
        "UPDATE login_failures SET blocked_until = CAST(? AS BIGINT) + CAST(? AS BIGINT), failures = 0,"
        " window_start = CAST(? AS BIGINT) WHERE kind = ? AND k = ?",
        {now, kBlockMs, now, kind, key});
  }

  SharedConnection db_;
  const LoginLimits limits_;
  std::atomic<unsigned> failures_{0};
};

}  // namespace

std::unique_ptr<LoginLimiter> makeSharedLoginThrottle(const std::string& url, LoginLimits limits) {
  return std::make_unique<SharedLoginThrottle>(url, limits);
}

}  // namespace rl::server
