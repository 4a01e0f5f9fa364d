// The tables' data file: the shipped one, and what a broken one is told.
#include <gtest/gtest.h>

#include <set>

#include "catalogue/TableCatalogue.h"

namespace rl {
namespace {

// Checks the table catalogue from two sides: the tables the game loads, and the parser fed with
// text written in the test. The first test walks the loaded list in its own order, so fees must
// rise in that order. The second expects a refusal and a telling message for each broken document.
TEST(TableCatalogue, TheShippedFileHasOfflinePlayAndOnlineTablesWithDistinctCloths) {
  std::string why;
  // Both entries carry the same colour, once in lower and once in upper case hex: the parser must
  // take either case, and an online table may share the cloth of table 0.
  ASSERT_TRUE(parseTableCatalogue(R"({"tables": [{"number": 0, "fee": 0, "cloth": "#166e3e"},
                                                 {"number": 1, "fee": 50, "cloth": "#166E3E"}]})",
                                  &why))
      << why;
  const auto& tables = tableCatalogue();
  ASSERT_GE(tables.size(), 2u) << "a broken file leaves only offline play";
  // Fatal on null, since the next line dereferences the result.
  ASSERT_NE(findTable(0), nullptr);
  EXPECT_EQ(findTable(0)->fee, 0);
  std::set<std::tuple<int, int, int>> online;
  // Below zero, so that a first online fee of 0 would still pass the strict comparison.
  int lastFee = -1;
  for (const auto& t : tables) {
    if (t.number == 0) continue;
    EXPECT_GT(t.fee, lastFee) << "dearer table by table, table " << t.number;
    lastFee = t.fee;
    EXPECT_FALSE(t.name.empty()) << t.number;
    // Adding 0.5 rounds to the nearest step: a channel of 22/255 that comes out as 21.999 still
    // counts as 22.
    online.insert({int(t.cloth.r * 255 + 0.5f), int(t.cloth.g * 255 + 0.5f), int(t.cloth.b * 255 + 0.5f)});
  }
  // A repeated cloth collapses in the set and leaves it short; the one taken off is table 0,
  // skipped above.
  EXPECT_EQ(online.size(), tables.size() - 1) << "each online table its own cloth";
  EXPECT_EQ(findTable(99), nullptr);
}

TEST(TableCatalogue, MalformedFilesAreRefusedWithTheReason) {
  // Valid entries, so that a case fails only for what it adds, changes or leaves out.
  const std::string t0 = R"({"number": 0, "fee": 0, "cloth": "#166e3e"})";
  const std::string t1 = R"({"number": 1, "fee": 50, "cloth": "#185496"})";
  auto doc = [](const std::string& entries) { return R"({"tables": [)" + entries + "]}"; };
  struct Case {
    std::string text;
    std::string reason;  // a part of the error
  } cases[] = {
      {"not json", "not a JSON object"},
      {"[]", "not a JSON object"},
      {R"({"tables": []})", "non-empty array"},
      {R"({"tables": {}})", "non-empty array"},
      {doc(t1), "table 0 (offline play) is missing"},
      {doc(t0), "no online table"},
      {doc(t0 + "," + t1 + "," + t1), "table 1 is listed twice"},
      {doc(R"({"number": 0, "fee": 10, "cloth": "#166e3e"},)" + t1), "table 0 is offline play and must be free"},
      {doc(t0 + R"(, {"number": 2, "cloth": "#185496"})"), "lacks an integer fee"},
      {doc(t0 + R"(, {"number": "2", "fee": 5, "cloth": "#185496"})"), "lacks an integer number"},
      {doc(t0 + R"(, {"number": 2, "fee": -5, "cloth": "#185496"})"), "fee is out of range"},
      {doc(t0 + R"(, {"number": 2, "fee": 2.5, "cloth": "#185496"})"), "lacks an integer fee"},
      {doc(t0 + R"(, {"number": 2, "fee": 5})"), "table 2 lacks its cloth colour"},
      {doc(t0 + R"(, {"number": 2, "fee": 5, "cloth": "blue"})"), "#rrggbb"},
      {doc(t0 + R"(, {"number": 2, "fee": 5, "cloth": "#18549g"})"), "#rrggbb"},
      {doc(t0 + R"(, {"number": 2, "fee": 5, "cloth": "#1854"})"), "#rrggbb"},
      {doc(t0 + R"(, {"number": 2, "fee": 5, "cloth": "#185496", "name": 7})"), "name is not text"},
      {doc(t0 + ", 3"), "not an object"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so an earlier message cannot satisfy a later check.
    std::string why;
    EXPECT_FALSE(parseTableCatalogue(c.text, &why)) << c.text;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.text << " -> " << why;
  }
}

}  // namespace
}  // namespace rl
