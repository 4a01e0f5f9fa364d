#pragma once
// Coin amounts as the table, the result screen and the match-up show them.

#include <string>

namespace rl {

// Below 1000 the digits; then thousands ("k") or millions ("M"), whole numbers without a
// decimal, others with one: 2500 reads "2.5k", 30 000 000 reads "30M".
std::string shortCoinText(long long amount);
// The table's prize: twice the stake in short form, or "Practice" offline.
std::string prizeText(int payoutCoins, bool offline);

}  // namespace rl
