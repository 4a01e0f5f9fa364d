// The remote entries read from their texts, the version comparison and the weighted choice.
#include <gtest/gtest.h>

#include "config/RecommendGame.h"
#include "config/RemoteValues.h"

namespace rl::config {
namespace {

TEST(VersionNumbers, OnlyThePartBeforeTheFirstDotCounts) {
  struct Case {
    const char* local;
    const char* remote;
    VersionCheck expected;
  };
  // Unreadable is a result of its own and not a kind of UpToDate, which lets the caller log it. It
  // covers either side being empty, signed, led by a blank, mixed with letters or too large for an
  // int. A leading zero is accepted: "01.5" counts as 1.
  const Case cases[] = {
      {"1.9", "2.0", VersionCheck::Outdated},
      {"1.9", "1.10", VersionCheck::UpToDate},  // both count as 1
      {"2.3", "1.0", VersionCheck::UpToDate},
      {"1.2", "1.2.3", VersionCheck::UpToDate},
      {"1.0", "1.0", VersionCheck::UpToDate},
      {"9.9", "10.0", VersionCheck::Outdated},  // numbers, not texts
      {"1", "2", VersionCheck::Outdated},
      {"01.5", "1.0", VersionCheck::UpToDate},
      {"1.0", "", VersionCheck::Unreadable},
      {"1.0", ".5", VersionCheck::Unreadable},
      {"1.0", "v2.0", VersionCheck::Unreadable},
      {"1.0", "2a.0", VersionCheck::Unreadable},
      {"1.0", " 2.0", VersionCheck::Unreadable},
      {"1.0", "-2.0", VersionCheck::Unreadable},
      {"1.0", "99999999999.0", VersionCheck::Unreadable},  // not an int
      {"", "2.0", VersionCheck::Unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.local) + " against " + c.remote);
    EXPECT_EQ(compareVersions(c.local, c.remote), c.expected);
  }
}

struct Logged {
  std::vector<std::string> lines;
  // Each line is copied into a string, because the view is only good during the call. The sink
  // points back to this object, which must therefore outlive it.
  ConfigLog sink() {
    return [this](std::string_view l) { lines.emplace_back(l); };
  }
};

TEST(RemoteEntries, AWrongTypeOrAMissingKeyRefusesTheEntryWithOneLine) {
  // The brackets are balanced and both wanted keys are valid, so the depth of 5000 arrays is the
  // only ground for refusing this text. It is a named string because the table below keeps a
  // pointer into it.
  const std::string deep =
      R"({"Android": {"IsOpen": true, "Number": 300, "x": )" + std::string(5000, '[') + std::string(5000, ']') + "}}";
  struct Case {
    const char* entry;
    const char* text;
    bool read;
    const char* named;
  };
  // Each refused case names a fragment that the log line must contain besides the entry's name, so
  // a maintainer of the settings can find the bad key. Numbers are not bent into shape: 300.5 is
  // not rounded, and 4000000000 is refused because it exceeds the largest 32-bit int, 2147483647.
  const Case cases[] = {
      {"FreeCoin", R"({"Android": {"IsOpen": true, "Number": 300}})", true, ""},
      {"FreeCoin", "{}", false, "\"Android\""},
      {"FreeCoin", "not json", false, "not a JSON object"},
      {"FreeCoin", deep.c_str(), false, "not a JSON object"},
      {"FreeCoin", R"({"Android": [1]})", false, "\"Android\""},
      {"FreeCoin", R"({"Android": {"IsOpen": "true", "Number": 300}})", false, "\"IsOpen\" is missing or not a bool"},
      {"FreeCoin", R"({"Android": {"IsOpen": true, "Number": 300.5}})", false, "\"Number\" is missing or not an int"},
      {"FreeCoin", R"({"Android": {"IsOpen": true, "Number": 4000000000}})", false, "\"Number\""},
      {"FreeCoin", R"({"Android": {"IsOpen": true}})", false, "\"Number\""},
      {"VersionUpdate",
       R"({"Android": {"IsOpenUpdate": true, "IsOpenForceUpdate": false, "IsOpenForceQuit": false, "GameLink": "https://x.org", "Version": "2.0"}})",
       true, ""},
      {"VersionUpdate",
       R"({"Android": {"IsOpenUpdate": true, "IsOpenForceUpdate": 1, "IsOpenForceQuit": false, "GameLink": "https://x.org", "Version": "2.0"}})",
       false, "\"IsOpenForceUpdate\""},
      {"VersionUpdate",
       R"({"Android": {"IsOpenUpdate": true, "IsOpenForceUpdate": false, "IsOpenForceQuit": false, "GameLink": "https://x.org", "Version": 2.0}})",
       false, "\"Version\" is missing or not a string"},
      {"RecommendGame", R"({"Android": {"IsOpen": true, "GameData": []}})", true, ""},
      {"RecommendGame", R"({"Android": {"IsOpen": true, "GameData": {}}})", false,
       "\"GameData\" is missing or not an array"},
      {"RecommendGame", R"({"Android": {"GameData": []}})", false, "\"IsOpen\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " " + c.text);
    Logged log;
    // The three readers return different types, so each branch is reduced to a bool before the
    // conditional joins them.
    bool read = std::string(c.entry) == "FreeCoin"        ? readFreeCoin(c.text, log.sink()).has_value()
                : std::string(c.entry) == "VersionUpdate" ? readVersionUpdate(c.text, log.sink()).has_value()
                                                          : readRecommendGame(c.text, log.sink()).has_value();
    EXPECT_EQ(read, c.read);
    // This has to be an ASSERT: the lines below read the first element, which does not exist if
    // nothing was logged.
    ASSERT_EQ(log.lines.size(), c.read ? 0u : 1u);
    if (!c.read) {
      EXPECT_NE(log.lines[0].find(c.entry), std::string::npos) << log.lines[0];
      EXPECT_NE(log.lines[0].find(c.named), std::string::npos) << log.lines[0];
    }
  }
}

TEST(RemoteEntries, PromotedGamesKeepTheirOrderAndBrokenOnesAreLeftOut) {
  Logged log;
  // Of six elements two survive. com.b has no weight, com.c has a negative one, "com.d" is a bare
  // text and com.e has a number for its icon address. A broken element costs only itself, while a
  // wrong type higher up, such as an object in place of the array, refuses the whole entry.
  auto v = readRecommendGame(R"({"Android": {"IsOpen": true, "GameData": [
      {"iconUrl": "https://a/i.png", "gameUrl": "https://a", "packName": "com.a", "WeightValue": 1},
      {"iconUrl": "https://b/i.png", "gameUrl": "https://b", "packName": "com.b"},
      {"iconUrl": "https://c/i.png", "gameUrl": "https://c", "packName": "com.c", "WeightValue": -4},
      "com.d",
      {"iconUrl": 5, "gameUrl": "https://e", "packName": "com.e", "WeightValue": 1},
      {"iconUrl": "https://f/i.png", "gameUrl": "https://f", "packName": "com.f", "WeightValue": 3}]}})",
                             log.sink());
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->IsOpen);
  ASSERT_EQ(v->GameData.size(), 2u);
  EXPECT_EQ(v->GameData[0].packName, "com.a");
  EXPECT_EQ(v->GameData[1].packName, "com.f");
  EXPECT_EQ(v->GameData[1].iconUrl, "https://f/i.png");
  EXPECT_EQ(v->GameData[1].gameUrl, "https://f");
  EXPECT_EQ(v->GameData[1].WeightValue, 3);
  EXPECT_EQ(log.lines.size(), 4u) << "one line for each game left out";
}

TEST(WeightedChoice, TheDrawFallsInOneGamesBand) {
  struct Case {
    std::vector<int> weights;
    std::int64_t a;
    int chosen;
  };
  // Each weight takes a band of that width, counted from 1. For {0, 2, 5} the first band is empty,
  // the second covers 1 to 2 and the third 3 to 7, so a draw of 3 gives index 2. Draws outside all
  // bands give -1, as 0 and 5 do for {1, 3}, and so does any draw on an empty list or on zeros.
  const Case cases[] = {
      {{1, 3}, 1, 0},    {{1, 3}, 2, 1},    {{1, 3}, 4, 1},    {{1, 3}, 5, -1}, {{1, 3}, 0, -1},
      {{0, 2, 5}, 1, 1}, {{0, 2, 5}, 3, 2}, {{2, 0, 1}, 3, 2}, {{0, 0}, 1, -1}, {{}, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    // The result is a position in the list as passed in. Zero weights are skipped but still
    // counted, which is why {2, 0, 1} answers 2 and not 1.
    EXPECT_EQ(chooseByWeight(c.weights, c.a), c.chosen);
  }
}

}  // namespace
}  // namespace rl::config
