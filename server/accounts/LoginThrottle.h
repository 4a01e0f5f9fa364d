#pragma once
// Slows password guessing without handing an attacker the owner's lock-out. Wrong passwords are
// counted within kWindow three ways:
//   - one address from one source: at `perPair`, that source is refused for that address for kBlock;
//   - one source over all addresses: at `perSource`, that source is refused for every address
//     (a single password sprayed over many addresses);
//   - one address from all sources: at `perEmail`, for kBlock only sources that have not failed on
//     that address may try (many sources guessing one address).
// So a source that has not failed signs in with the right password whatever others did.
// Per daemon; a shared limiter would live in the store once several daemons serve one player base.

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace rl::server {

struct LoginLimits {
  int perPair = 5, perSource = 20, perEmail = 50;
};

class LoginThrottle {
 public:
  using Limits = LoginLimits;
  using Clock = std::chrono::steady_clock;
  static constexpr auto kWindow = std::chrono::minutes(5);
  static constexpr auto kBlock = std::chrono::minutes(1);
  explicit LoginThrottle(Limits limits = {}) : limits_(limits) {}
  bool allowed(const std::string& email, const std::string& source, Clock::time_point now = Clock::now());
  void failed(const std::string& email, const std::string& source, Clock::time_point now = Clock::now());
  void succeeded(const std::string& email, const std::string& source);

 private:
  struct Counter {
    int failures = 0;
    Clock::time_point windowStart, blockedUntil;
  };
  using Counters = std::map<std::string, Counter>;
  static bool blocked(const Counters& m, const std::string& key, Clock::time_point now);
  static void count(Counters& m, const std::string& key, int limit, Clock::time_point now);
  static std::string pairKey(const std::string& email, const std::string& source) { return source + '\n' + email; }

  const Limits limits_;
  std::mutex mutex_;
  Counters pairs_, sources_, emails_;
};

}  // namespace rl::server
