#include "server/accounts/LoginThrottle.h"

namespace rl::server {

namespace {
// Beyond this many tracked addresses, forget the ones whose window has passed.
constexpr std::size_t kSweepAbove = 10000;
}

bool LoginThrottle::allowed(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  return it == entries_.end() || it->second.blockedUntil <= now;
}

void LoginThrottle::failed(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (entries_.size() > kSweepAbove)
    std::erase_if(entries_, [&](const auto& kv) {
      return kv.second.blockedUntil <= now && now - kv.second.windowStart > kWindow;
    });
  Entry& e = entries_[key];
  if (now - e.windowStart > kWindow) e = Entry{0, now, {}};
  if (++e.failures >= kMaxFailures) {
    e.blockedUntil = now + kBlock;
    e.failures = 0;
    e.windowStart = now;
  }
}

void LoginThrottle::succeeded(const std::string& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

}  // namespace rl::server
