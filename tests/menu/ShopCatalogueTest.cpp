// The cue catalogue file and the shop's price text.
#include <gtest/gtest.h>

#include "catalogue/ShopCatalogue.h"

namespace rl::menu {
namespace {

// Groups are counted from the right, so 1234567 becomes "1 234 567" and 100000 becomes "100 000".
// Below ten a zero is put in front: 5 gives "05", and 0 gives "00".
TEST(ShopPriceText, GroupsThreeDigitsWithBlanksAndKeepsTwoDigits) {
  const std::pair<long long, const char*> cases[] = {
      {0, "00"},       {5, "05"},       {25, "25"},          {100, "100"},           {999, "999"},
      {1000, "1 000"}, {1500, "1 500"}, {100000, "100 000"}, {1234567, "1 234 567"},
  };
  for (const auto& [price, text] : cases) EXPECT_EQ(shopPriceText(price), text) << price;
}

TEST(CueCatalogue, TheShippedFileIsValidStartsFreeAndEveryCueIsItsOwn) {
  const CueCatalogue& c = cueCatalogue();
  // Stops the test on an empty list, where `front()` would be undefined, and asks for at least one
  // cue beyond the free one.
  ASSERT_GE(c.cues.size(), 2u);
  EXPECT_EQ(c.cues.front().index, 0);
  EXPECT_EQ(c.cues.front().price, 0);
  // The table has a picture for cues 0 to 7 only.
  for (const auto& cue : c.cues) EXPECT_LT(cue.index, 8) << cue.name;
  // Starts at 1 because the first cue is the free one and each later cue is compared with the one
  // before it. Equal prices are allowed, a drop is not.
  for (std::size_t i = 1; i < c.cues.size(); ++i) {
    EXPECT_GT(c.cues[i].price, 0) << c.cues[i].name;
    EXPECT_GE(c.cues[i].price, c.cues[i - 1].price) << "dearer cues come later";
  }
}

// Each text breaks a rule of the catalogue and is paired with a part of the error it must give.
// With `ratingBars` 3, for example, an aim of 4 is refused as "above ratingBars". Cue 0 must be
// there, cost nothing and have no ratings, so both a price of 5 and a power of 1 are refused as
// not "free".
TEST(CueCatalogue, RefusesFilesThatWouldBreakTheShop) {
  const std::pair<const char*, const char*> cases[] = {
      {"not json", "not a JSON object"},
      {R"({"cues": [{"index": 0, "price": 0, "power": 0, "aim": 0, "time": 0}]})", "ratingBars"},
      {R"({"ratingBars": 5, "cues": []})", "non-empty"},
      {R"({"ratingBars": 5, "cues": [{"index": 1, "price": 9, "power": 0, "aim": 0, "time": 0}]})", "cue 0 is missing"},
      {R"({"ratingBars": 5, "cues": [{"index": 0, "price": 5, "power": 0, "aim": 0, "time": 0}]})", "free"},
      {R"({"ratingBars": 5, "cues": [{"index": 0, "price": 0, "power": 1, "aim": 0, "time": 0}]})", "free"},
      {R"({"ratingBars": 5, "cues": [{"index": 0, "price": 0, "power": 0, "aim": 0, "time": 0},
          {"index": 0, "price": 9, "power": 1, "aim": 0, "time": 0}]})",
       "twice"},
      {R"({"ratingBars": 3, "cues": [{"index": 0, "price": 0, "power": 0, "aim": 0, "time": 0},
          {"index": 1, "price": 9, "power": 1, "aim": 4, "time": 0}]})",
       "above ratingBars"},
      {R"({"ratingBars": 5, "cues": [{"index": 0, "price": 0, "power": 0, "aim": 0, "time": 0},
          {"index": 1, "price": -3, "power": 1, "aim": 1, "time": 0}]})",
       "out of range"},
      {R"({"ratingBars": 5, "cues": [{"index": 0, "price": 0, "power": 0, "aim": 0, "time": 0},
          {"index": 1, "price": "9", "power": 1, "aim": 1, "time": 0}]})",
       "integer price"},
  };
  for (const auto& [json, why] : cases) {
    std::string error;
    EXPECT_FALSE(parseCueCatalogue(json, &error)) << json;
    // Looks for the fragment anywhere in the message, so a file refused for some other reason
    // still fails the test.
    EXPECT_NE(error.find(why), std::string::npos) << json << " gave: " << error;
  }
}

}  // namespace
}  // namespace rl::menu
