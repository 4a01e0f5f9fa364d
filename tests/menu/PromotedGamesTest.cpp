// The house advert's title for a promoted game.
#include <gtest/gtest.h>

#include "platform/adverts/HouseAdvertService.h"

namespace rl::adverts {
namespace {

TEST(PromotedGames, DisplayNameFromThePackName) {
  const std::pair<const char*, const char*> cases[] = {
      {"com.example.darts", "Darts"}, {"com.example.darts_night", "Darts Night"}, {"snooker-pro", "Snooker Pro"},
      {"", "Our new game"},           {"com.example.", "Our new game"},
  };
  for (const auto& [pack, name] : cases) EXPECT_EQ(displayName(pack), name) << pack;
}

}  // namespace
}  // namespace rl::adverts
