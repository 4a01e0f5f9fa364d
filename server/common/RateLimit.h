#pragma once
// Token buckets: `burst` at once, then `perSecond` on average. One bucket for one connection's
// sends; a keyed set for per-source limits, bounded however many sources show up.

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace rl::server {

class TokenBucket {
 public:
  using Clock = std::chrono::steady_clock;
  TokenBucket(double perSecond, double burst, Clock::time_point now = Clock::now())
      : rate_(perSecond), burst_(burst), tokens_(burst), at_(now) {}
  // Takes `cost` tokens when there are that many; otherwise takes none.
  bool take(double cost = 1, Clock::time_point now = Clock::now()) {
    refill(now);
    if (tokens_ < cost) return false;
    tokens_ -= cost;
    return true;
  }
  bool full(Clock::time_point now) const {
    return tokens_ + rate_ * std::chrono::duration<double>(now - at_).count() >= burst_;
  }

 private:
  void refill(Clock::time_point now) {
    tokens_ = std::min(burst_, tokens_ + rate_ * std::chrono::duration<double>(now - at_).count());
    at_ = now;
  }
  double rate_, burst_, tokens_;
  Clock::time_point at_;
};

class KeyedRate {
 public:
  using Clock = TokenBucket::Clock;
  KeyedRate(double perSecond, double burst) : rate_(perSecond), burst_(burst) {}
  bool take(const std::string& key, Clock::time_point now = Clock::now()) {
    std::lock_guard lock(mutex_);
    // A full bucket is the same as none, so forgetting it loses nothing.
    if (buckets_.size() > kSweepAbove) {
      std::erase_if(buckets_, [&](auto& kv) { return kv.second.full(now); });
      while (buckets_.size() > kHardCap) buckets_.erase(buckets_.begin());
    }
    return buckets_.try_emplace(key, rate_, burst_, now).first->second.take(1, now);
  }

 private:
  static constexpr std::size_t kSweepAbove = 10000, kHardCap = 100000;
  const double rate_, burst_;
  std::mutex mutex_;
  std::map<std::string, TokenBucket> buckets_;
};

}  // namespace rl::server
