#include "state/CoinText.h"

#include <cstdio>

namespace rl {

std::string shortCoinText(long long amount) {
  if (amount < 1000) return std::to_string(amount);
  const long long unit = amount < 1'000'000 ? 1000 : 1'000'000;
  const char* suffix = unit == 1000 ? "k" : "M";
  if (amount % unit == 0) return std::to_string(amount / unit) + suffix;
  // One decimal, rounded as a float would be; the separator is the C locale's.
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.1f%s", static_cast<double>(static_cast<float>(amount) / static_cast<float>(unit)),
                suffix);
  return buf;
}

std::string prizeText(int payoutCoins, bool offline) {
  if (offline) return "Practice";
  return shortCoinText(2LL * payoutCoins);
}

}  // namespace rl
