#pragma once
// Slows password guessing without handing an attacker the owner's lock-out. Wrong passwords are
// counted within kWindow three ways:
//   - one address from one source: at `perPair`, that source is refused for that address for kBlock;
//   - one source over all addresses: at `perSource`, that source is refused for every address
//     (a single password sprayed over many addresses);
//   - one address from all sources: at `perEmail`, for kBlock only sources that have not failed on
//     that address may try (many sources guessing one address).
// So a source that has not failed signs in with the right password whatever others did.
// LoginThrottle counts in this process; makeSharedLoginThrottle counts the same way in a PostgreSQL
// table, so every daemon on that database sees every failure.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace rl::server {

struct LoginLimits {
  int perPair = 5, perSource = 20, perEmail = 50;
};

inline constexpr auto kLoginWindow = std::chrono::minutes(5);
inline constexpr auto kLoginBlock = std::chrono::minutes(1);

class LoginLimiter {
 public:
  virtual ~LoginLimiter() = default;
  virtual bool allowed(const std::string& email, const std::string& source) = 0;
  virtual void failed(const std::string& email, const std::string& source) = 0;
  virtual void succeeded(const std::string& email, const std::string& source) = 0;
};

class LoginThrottle final : public LoginLimiter {
 public:
  using Limits = LoginLimits;
  using Clock = std::chrono::steady_clock;
  static constexpr auto kWindow = kLoginWindow;
  static constexpr auto kBlock = kLoginBlock;
  explicit LoginThrottle(Limits limits = {}) : limits_(limits) {}
  bool allowed(const std::string& email, const std::string& source) override {
    return allowed(email, source, Clock::now());
  }
  void failed(const std::string& email, const std::string& source) override { failed(email, source, Clock::now()); }
  bool allowed(const std::string& email, const std::string& source, Clock::time_point now);
  void failed(const std::string& email, const std::string& source, Clock::time_point now);
  void succeeded(const std::string& email, const std::string& source) override;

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

// The same counts in the `login_failures` table of the PostgreSQL store at `url` (made if missing),
// timed by the wall clock, which the daemons sharing it are expected to keep in step.
std::unique_ptr<LoginLimiter> makeSharedLoginThrottle(const std::string& url, LoginLimits limits);

}  // namespace rl::server
