/*
 * Chooses the store implementation from the form of a URL, and makes or checks two plain text
 * forms, account ids and coin counts, without touching a database.
 */
#include "server/store/Store.h"

#include "server/common/Crypto.h"

namespace rl::server {

std::string newAccountId() { return randomHex(8); }

bool isAccountId(const std::string& s) {
  if (s.size() != 16) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::optional<std::int64_t> parseCoins(const std::string& text) {
  // Ten characters fit kMaxCoins and keep the sum far inside 64 bits; leading zeros count towards
  // them, so "00000000001" is refused.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v > kMaxCoins) return std::nullopt;
  return v;
}

bool isPostgresUrl(const std::string& url) {
  return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Store> openStore(const std::string& url, bool groupCommit) {
  if (isPostgresUrl(url)) return openPostgresStore(url);
  if (url.rfind("sqlite:", 0) == 0) return openSqliteStore(url.substr(7), groupCommit);
  return openSqliteStore(url, groupCommit);
}

}  // namespace rl::server
