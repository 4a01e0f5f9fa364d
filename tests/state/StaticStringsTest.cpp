/*
 * Guards the fixed texts, service identifiers and preference keys that other code relies on. The
 * chat pack tests hold the shop catalogue and the phrase tables to the same order and length,
 * since a pack is found by its index in both. Further tests check that the texts are distinct and
 * plain ASCII and that the identifiers are well formed. The last two use the keys on a real
 * Preferences store in a temporary folder.
 */
#include "state/StaticStrings.h"

#include <gtest/gtest.h>

#include <set>

#include "catalogue/ShopCatalogue.h"
#include "platform/device/Preferences.h"
#include "support/TempFolder.h"

namespace rl {
namespace {

TEST(StaticStrings, PackTablesAreParallel) {
  struct Pack {
    const char* name;
    int price;
    std::size_t phrases;
    const char* first;
    const char* last;
  };
  const Pack packs[] = {
      {"Rematch", 100, 4, "Let's play again", "Epic game!"},
      {"Motivate", 500, 6, "Never give up", "You're great!"},
      {"Emoticons", 1000, 6, ":)", ":|"},
      {"Cheers", 5000, 6, "Keep it going", "That was amazing"},
      {"Break", 10000, 6, "I'll be back in a second", "15 min break?"},
      {"Gags", 25000, 6, "OMG", "YOLO"},
      {"Laughing", 50000, 6, "Hahaha!!!", "Muuuuuuuhhh!"},
      {"Talking", 100000, 6, "Yes", "Of course"},
  };
  const auto& catalogue = menu::chatCatalogue();
  // The loop below uses one index for all the tables, so a length mismatch has to stop the test
  // here.
  ASSERT_EQ(catalogue.size(), std::size(packs));
  ASSERT_EQ(StaticStrings::chatPackCount, std::size(packs));
  ASSERT_EQ(StaticStrings::chatMessagesExtended.size(), std::size(packs));
  for (std::size_t i = 0; i < std::size(packs); ++i) {
    SCOPED_TRACE(i);
    const auto& phrases = StaticStrings::chatMessagesExtended[i];
    EXPECT_EQ(catalogue[i].name, packs[i].name);
    EXPECT_EQ(catalogue[i].price, packs[i].price);
    // An ASSERT because front() and back() need a pack that isn't empty.
    ASSERT_EQ(phrases.size(), packs[i].phrases);
    EXPECT_EQ(phrases.front(), packs[i].first);
    EXPECT_EQ(phrases.back(), packs[i].last);
  }
}

TEST(StaticStrings, PacksHoldAtMostSixDistinctPhrasesAndPackZeroFour) {
  EXPECT_EQ(StaticStrings::chatMessagesExtended[0].size(), 4u);
  for (const auto& phrases : StaticStrings::chatMessagesExtended) {
    EXPECT_GE(phrases.size(), 1u);
    EXPECT_LE(phrases.size(), StaticStrings::maxPhrasesPerPack);
    // A set drops duplicates, so equal sizes mean that no phrase occurs twice in the pack.
    EXPECT_EQ(std::set<std::string>(phrases.begin(), phrases.end()).size(), phrases.size());
    for (const auto& phrase : phrases) EXPECT_FALSE(phrase.empty());
  }
  EXPECT_EQ(StaticStrings::maxPhrasesPerPack, 6u);
}

TEST(StaticStrings, FreePhrasesAreFifteenDistinctInOrder) {
  const auto& free = StaticStrings::chatMessages;
  ASSERT_EQ(free.size(), 15u);
  EXPECT_EQ(std::set<std::string>(free.begin(), free.end()).size(), free.size());
  EXPECT_EQ(free.front(), "Good Luck");
  // Checking positions 0, 4 and 14 catches a reordering that the size and the set would miss.
  EXPECT_EQ(free[4], "Thanks");
  EXPECT_EQ(free.back(), "Hello!");
}

// Texts and phrases are typed in plain ASCII; a typographic apostrophe would never
// match what the other device sends.
TEST(StaticStrings, TextsArePlainAscii) {
  std::vector<std::string> texts(StaticStrings::chatMessages.begin(), StaticStrings::chatMessages.end());
  for (const auto& pack : StaticStrings::chatMessagesExtended) texts.insert(texts.end(), pack.begin(), pack.end());
  texts.insert(texts.end(), {StaticStrings::shareLinkTitle, StaticStrings::faultCueBallDidntStrike,
                             StaticStrings::cantPlayRightNow});
  for (const auto& text : texts) {
    // Accepts 0x20 to 0x7E, so tabs and line breaks fail too. A typographic apostrophe in UTF-8
    // starts with 0xE2, which is 226 as an unsigned char and fails the upper bound.
    for (unsigned char c : text) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << text;
  }
}

// Checks only the form, not the value, because a deployment file may replace the placeholders.
TEST(StaticStrings, ServiceIdentifiersHaveTheirForms) {
  EXPECT_TRUE(isTitleId(StaticStrings::titleId.value())) << StaticStrings::titleId.value();
  EXPECT_TRUE(isUuidText(StaticStrings::roomAppId.value())) << StaticStrings::roomAppId.value();
  EXPECT_TRUE(isUuidText(StaticStrings::chatAppId.value())) << StaticStrings::chatAppId.value();
  EXPECT_TRUE(isWebLink(StaticStrings::shareLinkAndroid.value()));
  const std::string copied = StaticStrings::roomAppId;  // reads like a plain string field
  EXPECT_EQ(copied, StaticStrings::roomAppId.value());
}

TEST(StaticStrings, EmptyPreferencesMeanNoPreviousLogIn) {
  testing::TempFolder dir;
  EXPECT_FALSE(Preferences(dir.path()).hasKey(PrefKeys::LoggedType));

  {
    // Written in a scope of its own and read back through a new object on the same folder, so the
    // check below sees what was stored, not what this object holds in memory.
    Preferences prefs(dir.path());
    prefs.setString(PrefKeys::LoggedType, PrefValues::Guest);
    prefs.setString(PrefKeys::unique_identifier, "0f8c2f52-3c1e-4d57-9a55-2a1c9e1f0b7d");
    ASSERT_TRUE(prefs.save());
  }
  ASSERT_TRUE(Preferences(dir.path()).hasKey(PrefKeys::LoggedType));

  // Switching user wipes the store; the next start shows the log-in screen.
  ASSERT_TRUE(Preferences(dir.path()).clear());
  // Opened anew after the wipe, to show that clear() reached the stored data.
  Preferences next(dir.path());
  EXPECT_FALSE(next.hasKey(PrefKeys::LoggedType));
  EXPECT_FALSE(next.hasKey(PrefKeys::unique_identifier));
}

// The two constants have to stay equal: the store refuses a value by its key, so a password saved
// under a different key would no longer be caught by that rule.
TEST(StaticStrings, PasswordKeyIsTheOneThePlainStoreRefuses) {
  EXPECT_EQ(PrefKeys::password, Preferences::kCredentialKey);
  testing::TempFolder dir;
  Preferences prefs(dir.path(), {[](std::string_view) {}, {}});
  EXPECT_FALSE(prefs.setString(PrefKeys::password, "secret"));
}

}  // namespace
}  // namespace rl
