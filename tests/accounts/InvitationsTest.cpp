// The challenge handshake's texts as they are written and read, and the friends' status list.
#include <gtest/gtest.h>

#include "accounts/Invitations.h"

namespace rl::invitations {
namespace {

TEST(Invitations, TextsAreWrittenWithTheirFieldsAndANameCannotShiftThem) {
  const std::string a = "AAAAAAAAAAAAAAAA", b = "BBBBBBBBBBBBBBBB";
  EXPECT_EQ(sendText(a + b, "Bob", 500, 2), "INVITE_SEND;" + a + b + ";Bob;500;2");
  EXPECT_EQ(replyText(Kind::Accept, a + b, "Ann"), "INVITE_ACCEPT;" + a + b + ";Ann");
  EXPECT_EQ(replyText(Kind::Stop, "r", "x;y"), "INVITE_STOP;r;x,y");
  // What was written reads back whatever the name holds.
  auto back = parse(sendText("room", "Mr; Smith;", 100, 3));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->name, "Mr, Smith,");
  EXPECT_EQ(back->stake, 100);
  EXPECT_EQ(back->table, 3);
}

TEST(Invitations, ReadingTakesTheFirstKeywordAnywhereAndRefusesFieldsThatDoNotParse) {
  struct Case {
    const char* text;
    std::optional<Kind> kind;  // empty: ignored
    const char* room = "";
    const char* name = "";
    int stake = 0, table = 0;
  };
  const Case cases[] = {
      {"INVITE_SEND;AB;Bob;500;2", Kind::Send, "AB", "Bob", 500, 2},
      {"hello INVITE_SEND;AB;Bob;0;1", Kind::Send, "AB", "Bob", 0, 1},
      {"INVITE_ACCEPT;AB;Ann", Kind::Accept, "AB", "Ann"},
      {"INVITE_REJECT;AB;", Kind::Reject, "AB", ""},
      {"INVITE_START;AB;Bob", Kind::Start, "AB", "Bob"},
      {"INVITE_STOP;AB;Bob", Kind::Stop, "AB", "Bob"},
      // SEND is looked for first, whatever else the text holds.
      {"INVITE_STOP INVITE_SEND;AB;Bob;5;1", Kind::Send, "AB", "Bob", 5, 1},
      {"nothing to see", std::nullopt},
      {"", std::nullopt},
      {"invite_send;AB;Bob;5;1", std::nullopt},
      // Missing fields.
      {"INVITE_SEND", std::nullopt},
      {"INVITE_SEND;AB;Bob;500", std::nullopt},
      {"INVITE_SEND;;Bob;500;2", std::nullopt},
      {"INVITE_ACCEPT;AB", std::nullopt},
      {"INVITE_STOP", std::nullopt},
      // A ";" in the name of an old sender shifts the rest.
      {"INVITE_SEND;AB;Mr;Smith;500;2", std::nullopt},
      {"INVITE_ACCEPT;AB;Mr;Smith", std::nullopt},
      // Stake and table must be whole decimal numbers in range.
      {"INVITE_SEND;AB;Bob;lots;2", std::nullopt},
      {"INVITE_SEND;AB;Bob;500;two", std::nullopt},
      {"INVITE_SEND;AB;Bob;500 ;2", std::nullopt},
      {"INVITE_SEND;AB;Bob;+500;2", std::nullopt},
      {"INVITE_SEND;AB;Bob;5.5;2", std::nullopt},
      {"INVITE_SEND;AB;Bob;-500;2", std::nullopt},
      {"INVITE_SEND;AB;Bob;500;0", std::nullopt},
      {"INVITE_SEND;AB;Bob;99999999999;2", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = parse(c.text);
    ASSERT_EQ(got.has_value(), c.kind.has_value());
    if (!got) continue;
    EXPECT_EQ(got->kind, *c.kind);
    EXPECT_EQ(got->room, c.room);
    EXPECT_EQ(got->name, c.name);
    EXPECT_EQ(got->stake, c.stake);
    EXPECT_EQ(got->table, c.table);
  }
}

TEST(Invitations, StatusesKeepOneEntryPerFriendInOrderOfFirstReport) {
  std::vector<std::vector<std::string>> statuses;
  recordStatus(statuses, "B", 2);
  recordStatus(statuses, "A", 0);
  recordStatus(statuses, "B", 0);
  recordStatus(statuses, "C", 7);  // other values are kept as they come
  recordStatus(statuses, "B", 2);
  const std::vector<std::vector<std::string>> want = {{"B", "2"}, {"A", "0"}, {"C", "7"}};
  EXPECT_EQ(statuses, want);
}

}  // namespace
}  // namespace rl::invitations
