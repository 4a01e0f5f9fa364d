// Short coin amounts and the table's prize line.
#include <gtest/gtest.h>

#include "state/CoinText.h"

namespace rl {
namespace {

// Checks how coin amounts are shortened to k and M with at most one decimal, which is dropped when
// zero, and how the prize line builds on that.
TEST(CoinText, ShortFormsByMagnitude) {
  struct Case {
    long long amount;
    const char* text;
  };
  for (Case c :
       {Case{0, "0"}, Case{500, "500"}, Case{999, "999"}, Case{1000, "1k"}, Case{2500, "2.5k"}, Case{12345, "12.3k"},
        Case{100000, "100k"}, Case{1000000, "1M"}, Case{1500000, "1.5M"}, Case{30000000, "30M"}}) {
    EXPECT_EQ(shortCoinText(c.amount), c.text) << c.amount;
  }
}

// The stake is doubled before it is shortened: 1250 becomes 2500, then "2.5k". Offline, the amount
// is not shown.
TEST(CoinText, PrizeIsTwiceTheStakeOrPracticeOffline) {
  EXPECT_EQ(prizeText(250, false), "500");
  EXPECT_EQ(prizeText(1250, false), "2.5k");
  EXPECT_EQ(prizeText(15000000, false), "30M");
  EXPECT_EQ(prizeText(15000000, true), "Practice");
}

}  // namespace
}  // namespace rl
