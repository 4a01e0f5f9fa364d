// The player record's value formats and the coin label.
#include <gtest/gtest.h>

#include <climits>

#include "accounts/PlayerRecord.h"

namespace rl::accounts {
namespace {

// An append adds a semicolon and the index in apostrophes to whatever the list holds, without
// checking that text. An empty list therefore gains a leading semicolon, and "garbage" stays in
// front of the new entry.
TEST(PlayerRecordFormats, BoughtListsAppendQuotedIndices) {
  struct Case {
    std::string list;
    int index;
    std::string after;
  } cases[] = {
      {"", 2, ";'2'"},  // a chat list that starts empty
      {";'2'", 4, ";'2';'4'"},
      {"'0'", 3, "'0';'3'"},  // the cue list starts with cue 0
      {"garbage", 1, "garbage;'1'"},
  };
  for (const auto& c : cases) EXPECT_EQ(appendQuotedIndex(c.list, c.index), c.after) << c.list;
}

// The apostrophes are part of the match, so index 1 is not found in '10', nor index 10 in '1'. The
// leading semicolon of a chat list makes no difference.
TEST(PlayerRecordFormats, OwnershipNeedsTheQuotedForm) {
  struct Case {
    const char* list;
    int index;
    bool held;
  } cases[] = {
      {"'0';'1'", 1, true},   {"'0';'10'", 1, false}, {"'0';'1'", 10, false},
      {"'0';'10'", 10, true}, {"", 0, false},         {";'2';'4'", 4, true},
  };
  for (const auto& c : cases) EXPECT_EQ(holdsQuotedIndex(c.list, c.index), c.held) << c.list << " " << c.index;
}

// The order is index, power, aim, time. One bad field among the first four turns the whole text
// into nullopt, so a caller never gets a half-filled cue.
TEST(PlayerRecordFormats, UsedCueReadsFourQuotedIntegersOrNothing) {
  struct Case {
    const char* text;
    std::optional<UsedCue> cue;
  } cases[] = {
      {"'7';'3';'2';'5'", UsedCue{7, 3, 2, 5}},
      {"'0';'0';'0';'0'", UsedCue{}},
      {"7;3;2;5", UsedCue{7, 3, 2, 5}},              // apostrophes are only removed
      {"'1';'2';'3';'4';'9'", UsedCue{1, 2, 3, 4}},  // the first four count
      {"'-1';'2';'3';'4'", UsedCue{-1, 2, 3, 4}},
      {"'1';'2';'3'", std::nullopt},  // fewer than four
      {"'1';'x';'3';'4'", std::nullopt},
      {"'1';'';'3';'4'", std::nullopt},
      {"'1';' 2';'3';'4'", std::nullopt},
      {"'1';'99999999999';'3';'4'", std::nullopt},  // beyond int
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseUsedCue(c.text), c.cue) << c.text;
  EXPECT_EQ(usedCueText({3, 2, 1, 4}), "'3';'2';'1';'4'");
  // The writer and the reader have to agree; the two-digit index shows that fields are split at
  // semicolons and not by position.
  EXPECT_EQ(parseUsedCue(usedCueText({12, 5, 6, 7})), (UsedCue{12, 5, 6, 7}));
}

// This text has no power or aim, so both come back as 0. The split is at the first dash after the
// first character: "7--5" gives 7 and -5, "-3" has no separator left, and "3-1-2" fails because
// "1-2" is no integer.
TEST(PlayerRecordFormats, ReadyTextReadsIndexDashTimeOrNothing) {
  struct Case {
    const char* text;
    std::optional<UsedCue> cue;
  } cases[] = {
      {"3-1", UsedCue{3, 0, 0, 1}},
      {"0-0", UsedCue{}},
      {"-1-2147483647", UsedCue{-1, 0, 0, INT_MAX}},  // the index's own sign is not the separator
      {"7--5", UsedCue{7, 0, 0, -5}},
      {"3", std::nullopt},
      {"-1", std::nullopt},
      {"3-", std::nullopt},
      {"-3", std::nullopt},
      {"3-1-2", std::nullopt},
      {"3-99999999999", std::nullopt},
      {"a-1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseReadyText(c.text), c.cue) << c.text;
}

// Another player's cue is what this build's catalogue says for it, or the default cue.
TEST(PlayerRecordFormats, ACueClaimIsTheCataloguesEntryOrTheDefaultCue) {
  const menu::CueCatalogue& shipped = menu::cueCatalogue();
  // Stops here on a short catalogue, because back() on an empty vector is undefined and the
  // refusals below need a rated cue besides cue 0.
  ASSERT_GE(shipped.cues.size(), 3u);
  for (const auto& c : shipped.cues) {
    const UsedCue entry{c.index, c.power, c.aim, c.time};
    // Preset to a marker, so that the empty string afterwards proves an accepted claim clears the
    // reason.
    std::string why = "unset";
    EXPECT_EQ(checkedCue(entry, CueClaim::Full, shipped, &why), entry) << c.index;
    EXPECT_EQ(why, "") << c.index;
    // The claim leaves power and aim at 0, yet the full entry must come back: the catalogue
    // supplies what the claim does not carry.
    EXPECT_EQ(checkedCue({c.index, 0, 0, c.time}, CueClaim::IndexAndTime, shipped), entry) << c.index;
  }
  const menu::CueItem& last = shipped.cues.back();
  const int past = static_cast<int>(shipped.cues.size());
  struct Case {
    const char* what;
    UsedCue claimed;
    CueClaim carried;
  } refused[] = {
      {"index -1", {-1, 0, 0, 0}, CueClaim::IndexAndTime},
      {"index past the catalogue", {past, 0, 0, 0}, CueClaim::IndexAndTime},
      {"index INT_MIN", {INT_MIN, 0, 0, 0}, CueClaim::Full},
      {"index INT_MAX", {INT_MAX, last.power, last.aim, last.time}, CueClaim::Full},
      {"endless time", {last.index, 0, 0, INT_MAX}, CueClaim::IndexAndTime},
      {"time that cancels the clock", {0, 0, 0, -60}, CueClaim::IndexAndTime},
      {"time beyond the rating bars", {last.index, last.power, last.aim, shipped.ratingBars + 1}, CueClaim::Full},
      {"the best time on the free cue", {0, 0, 0, last.time}, CueClaim::IndexAndTime},
      {"power the cue does not have", {last.index, last.power + 1, last.aim, last.time}, CueClaim::Full},
      {"aim the cue does not have", {0, 0, 1, 0}, CueClaim::Full},
  };
  // The result alone cannot show a refusal, since the default cue is also the right answer to a
  // valid claim of cue 0. The reason text tells the two apart.
  for (const auto& c : refused) {
    std::string why;
    EXPECT_EQ(checkedCue(c.claimed, c.carried, shipped, &why), UsedCue{}) << c.what;
    EXPECT_NE(why, "") << c.what;
  }
  // Only the numbers a claim carries are compared; a gap in the indices is no cue either.
  const menu::CueCatalogue gapped{5, {{0, "Starter", 0, 0, 0, 0}, {4, "Four", 10, 2, 3, 4}}};
  // Index 4 sits at position 1 here, so the lookup has to go by the entry's index and not by its
  // place in the list.
  EXPECT_EQ(checkedCue({4, 0, 0, 4}, CueClaim::IndexAndTime, gapped), (UsedCue{4, 2, 3, 4}));
  // Index 2 lies between 0 and 4, so a range check would let it through; it is refused because no
  // entry has it.
  EXPECT_EQ(checkedCue({2, 0, 0, 0}, CueClaim::IndexAndTime, gapped), UsedCue{});
  // The numbers accepted above are refused under Full, where the zeros count as claimed ratings
  // and differ from 2 and 3.
  EXPECT_EQ(checkedCue({4, 0, 0, 4}, CueClaim::Full, gapped), UsedCue{});
}

// The whole text must be the number, with at most a minus sign in front. A grouped label such as
// "1 000" therefore cannot be read back as a balance.
TEST(PlayerRecordFormats, CoinsParseAsPlainDecimals) {
  struct Case {
    const char* text;
    std::optional<int> value;
  } cases[] = {{"150", 150},
               {"0", 0},
               {"-20", -20},
               {"", std::nullopt},
               {"1 000", std::nullopt},
               {"1,000", std::nullopt},
               {"12abc", std::nullopt},
               {"+5", std::nullopt},
               {"3000000000", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parseDecimal(c.text), c.value) << c.text;
}

// Groups are counted from the right, and the minus sign is no digit: -1500 becomes "-1 500". A
// single digit is padded to two, also behind a minus sign.
TEST(PlayerRecordFormats, CoinLabelsGroupThreeDigitsWithBlanks) {
  struct Case {
    long long coins;
    const char* label;
  } cases[] = {{0, "0"},
               {5, "05"},
               {12, "12"},
               {100, "100"},
               {1000, "1 000"},
               {1234567, "1 234 567"},
               {999999, "999 999"},
               {-5, "-05"},
               {-1500, "-1 500"}};
  for (const auto& c : cases) EXPECT_EQ(coinLabelText(c.coins), c.label) << c.coins;
}

TEST(PlayerRecordFormats, FirstTimeEntries) {
  // These values must fit the formats tested above: cue 0 is owned and in use, and the empty chat
  // list is why the first bought chat starts with a semicolon. Coins are not among the entries.
  EXPECT_EQ(firstTimeEntries(), (services::UserData{{"Cues", "'0'"}, {"Chats", ""}, {"UsedCue", "'0';'0';'0';'0'"}}));
}

}  // namespace
}  // namespace rl::accounts
