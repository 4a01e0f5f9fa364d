// The registration check, the name-change check and the generated guest name.
#include <gtest/gtest.h>

#include "accounts/AccountRules.h"

namespace rl::accounts {
namespace {

TEST(RegistrationRules, OneTableOfAddressesPasswordsAndNicknames) {
  struct Case {
    const char* email;
    const char* password;
    const char* nickname;
    bool valid;
  } cases[] = {
      // The shortest valid input: one letter, the at sign, one letter, a dot, two letters.
      {"a@b.co", "123456", "n", true},
      {"a@b.co", "12345", "n", false},      // five characters
      {"a@b.co", "123456", "", false},      // no nickname
      {"Ab@b.co", "123456", "n", false},    // upper-case first letter
      {"a..b@b.co", "123456", "n", false},  // two dots in a row
      {"a.b@b.co", "123456", "n", true},    // single dots are fine
      {"a.@b.co", "123456", "n", false},    // the local part ends with a letter or digit
      {".a@b.co", "123456", "n", false},
      {"john_doe+pool@mail.example.org", "secret!", "J", true},
      {"o'neil@b.co", "123456", "n", true},  // listed punctuation
      {"a b@b.co", "123456", "n", false},
      {"\"john doe\"@example.com", "123456", "n", true},  // a quoted local part
      {"\"john\\\"@example.com", "123456", "n", false},   // ends in an escaped quote
      {"a@[192.168.0.1]", "123456", "n", true},           // a bracketed IPv4 literal
      {"a@[1920.168.0.1]", "123456", "n", false},
      {"a@[192.168.0]", "123456", "n", false},
      {"a@b.c", "123456", "n", false},   // a one-letter top-level label
      {"a@B.co", "123456", "n", false},  // upper case where only lower case is listed
      {"a@b.CO", "123456", "n", false},
      {"a@b.abcdefghijklmnopqrstuvwx", "123456", "n", true},    // 24 characters
      {"a@b.abcdefghijklmnopqrstuvwxy", "123456", "n", false},  // 25
      {"a@b.c-o", "123456", "n", true},                         // inner hyphen
      {"a@b.co-", "123456", "n", false},
      {"ab", "123456", "n", false},
      {"a@b.co\n", "123456", "n", true},  // "$" takes a final line end, as in the pattern's dialect
      {"aña@b.co", "123456", "n", true},  // a Unicode word character inside
      {"ña@b.co", "123456", "n", false},  // but not first
      {"a@b.co", "ääääää", "n", true},    // six characters, twelve bytes
      {"a@b.co", "äää", "n", false},      // six bytes, three characters
      {"a@b.co", "123456", "é", true},
      {"a\xff@b.co", "123456", "n", false},  // not UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.email) + " / " + c.password + " / " + c.nickname);
    EXPECT_EQ(isValidRegistration(c.email, c.password, c.nickname), c.valid);
  }
}

TEST(GuestName, GuestAndSixDigitsNeverANine) {
  std::mt19937 random(7);
  bool seen[10] = {};
  for (int i = 0; i < 2000; ++i) {
    const std::string name = newGuestName(random);
    ASSERT_EQ(name.size(), 11u) << name;
    ASSERT_EQ(name.substr(0, 5), "Guest");
    for (char d : name.substr(5)) {
      ASSERT_TRUE(d >= '0' && d <= '8') << name;
      seen[d - '0'] = true;
    }
  }
  for (int d = 0; d <= 8; ++d) EXPECT_TRUE(seen[d]) << d;
}

TEST(PlayerNameRules, TheNameChangeCheck) {
  const std::string twenty(20, 'x');
  struct Case {
    std::string typed;
    NameCheck check;
  } cases[] = {
      {"Zoe", NameCheck::Ok},
      {"  Zoe O'Neil ", NameCheck::Ok},  // outer blanks are cut, inner ones stay
      {"", NameCheck::Empty},
      {" ", NameCheck::Empty},  // nothing left to show
      {"\t \t", NameCheck::Empty},
      {twenty, NameCheck::Ok},
      {twenty + "x", NameCheck::TooLong},
      {"Zo\xc3\xab \xe2\x98\x85 \xf0\x9f\x8e\xb1",
       NameCheck::Ok},                                    // letters, a star and an emoji are characters, not bytes
      {std::string(3, '\xc3'), NameCheck::BadCharacter},  // lead bytes with nothing after them
      {"ab\xff", NameCheck::BadCharacter},
      {"\xc0\xaf", NameCheck::BadCharacter},      // an overlong "/"
      {"\xed\xa0\x80", NameCheck::BadCharacter},  // a surrogate
      {"a;b", NameCheck::BadCharacter},           // would split an invitation's fields
      {"new\nline", NameCheck::BadCharacter},
      {std::string("nul\0x", 5), NameCheck::BadCharacter},
      {"del\x7f", NameCheck::BadCharacter},
  };
  for (const Case& c : cases) EXPECT_EQ(checkPlayerName(trimBlanks(c.typed)), c.check) << '"' << c.typed << '"';
  // Twenty two-byte letters are twenty characters.
  std::string wide;
  for (int i = 0; i < 20; ++i) wide += "\xc3\xa9";
  EXPECT_EQ(checkPlayerName(wide), NameCheck::Ok);
  EXPECT_EQ(checkPlayerName(wide + "\xc3\xa9"), NameCheck::TooLong);
  EXPECT_EQ(trimBlanks("  Zoe O'Neil "), "Zoe O'Neil");
}

}  // namespace
}  // namespace rl::accounts
