// The promoted games the house advert reads from the remote settings.
#include <gtest/gtest.h>

#include "platform/adverts/HouseAdvertService.h"

namespace rl::adverts {
namespace {

TEST(PromotedGames, ReadFromTheAndroidGameDataSkippingEntriesWithoutAStoreLink) {
  const auto games = parsePromotedGames(R"({"Android": {"IsOpen": true, "GameData": [
      {"iconUrl": "https://x/i.png", "gameUrl": "https://x/a", "packName": "com.x.a", "WeightValue": 3},
      {"iconUrl": "https://x/j.png", "packName": "com.x.nolink", "WeightValue": 9},
      "not an object",
      {"gameUrl": "https://x/b", "packName": "com.x.b", "WeightValue": "heavy"}]}})");
  ASSERT_EQ(games.size(), 2u);
  EXPECT_EQ(games[0].gameUrl, "https://x/a");
  EXPECT_EQ(games[0].iconUrl, "https://x/i.png");
  EXPECT_EQ(games[0].weight, 3);
  EXPECT_EQ(games[1].packName, "com.x.b");
  EXPECT_EQ(games[1].weight, 0) << "a weight of the wrong type counts as none";
}

TEST(PromotedGames, NothingToShowFromMissingOrMalformedSettings) {
  for (const char* text : {"{}", "not json", R"({"Android": 5})", R"({"Android": {"GameData": {}}})",
                           R"({"iOS": {"GameData": [{"gameUrl": "https://x/a"}]}})"})
    EXPECT_TRUE(parsePromotedGames(text).empty()) << text;
}

TEST(PromotedGames, DisplayNameFromThePackName) {
  const std::pair<const char*, const char*> cases[] = {
      {"com.example.darts", "Darts"}, {"com.example.darts_night", "Darts Night"},
      {"snooker-pro", "Snooker Pro"}, {"", "Our new game"}, {"com.example.", "Our new game"},
  };
  for (const auto& [pack, name] : cases) EXPECT_EQ(displayName(pack), name) << pack;
}

}  // namespace
}  // namespace rl::adverts
