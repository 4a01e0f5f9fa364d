#pragma once
// Slows password guessing: after kMaxFailures wrong passwords for one address within kWindow,
// that address is refused for kBlock without its password being checked. Per daemon; a shared
// limiter would live in the store once several daemons serve one player base.

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace rl::server {

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kMaxFailures = 5;
  static constexpr auto kWindow = std::chrono::minutes(5);
  static constexpr auto kBlock = std::chrono::minutes(1);

  bool allowed(const std::string& key, Clock::time_point now = Clock::now());
  void failed(const std::string& key, Clock::time_point now = Clock::now());
  void succeeded(const std::string& key);

 private:
  struct Entry {
    int failures = 0;
    Clock::time_point windowStart, blockedUntil;
  };
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

}  // namespace rl::server
