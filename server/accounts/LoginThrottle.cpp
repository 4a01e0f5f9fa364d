#include "server/accounts/LoginThrottle.h"

namespace rl::server {

namespace {
// Beyond this many tracked keys, forget the ones whose window and block have passed; beyond the
// hard cap, forget the oldest keys too, so a flood of fresh keys cannot grow memory without end.
constexpr std::size_t kSweepAbove = 10000;
constexpr std::size_t kHardCap = 100000;
}  // namespace

bool LoginThrottle::blocked(const Counters& m, const std::string& key, Clock::time_point now) {
  auto it = m.find(key);
  return it != m.end() && it->second.blockedUntil > now;
}

void LoginThrottle::count(Counters& m, const std::string& key, int limit, Clock::time_point now) {
  if (m.size() > kSweepAbove) {
    std::erase_if(
        m, [&](const auto& kv) { return kv.second.blockedUntil <= now && now - kv.second.windowStart > kWindow; });
    while (m.size() > kHardCap) m.erase(m.begin());
  }
  auto [it, fresh] = m.try_emplace(key, Counter{0, now, {}});
  Counter& c = it->second;
  if (!fresh && now - c.windowStart > kWindow) c = Counter{0, now, c.blockedUntil};
  if (++c.failures >= limit) {
    c.blockedUntil = now + kBlock;
    c.failures = 0;
    c.windowStart = now;
  }
}

bool LoginThrottle::allowed(const std::string& email, const std::string& source, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const std::string pair = pairKey(email, source);
  if (blocked(sources_, source, now) || blocked(pairs_, pair, now)) return false;
  if (blocked(emails_, email, now)) {
    auto it = pairs_.find(pair);
    bool failedHere = it != pairs_.end() && now - it->second.windowStart <= kWindow;
    if (failedHere) return false;
  }
  return true;
}

void LoginThrottle::failed(const std::string& email, const std::string& source, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  count(pairs_, pairKey(email, source), limits_.perPair, now);
  count(sources_, source, limits_.perSource, now);
  count(emails_, email, limits_.perEmail, now);
}

void LoginThrottle::succeeded(const std::string& email, const std::string& source) {
  // Only this pair's count: a sign-in to an account of its own must not wash a source's spray away.
  std::lock_guard lock(mutex_);
  pairs_.erase(pairKey(email, source));
}

}  // namespace rl::server
