/*
 * Exercises a key-value store kept in one JSON file, from typed reads and writes to failed saves
 * and files that can't be parsed. Changes live in memory until save() or clear() writes them, so
 * the tests open further stores on the same folder to see what really reached the disk. The
 * fixture's log collects the store's messages, and tests that count lines clear it just before the
 * step they measure. The stores share nothing but the file, and those that log into the fixture
 * must not outlive it.
 */
#include "platform/device/Preferences.h"

#include <gtest/gtest.h>

#include <climits>

#include "device/FailingWriters.h"
#include "support/TempFolder.h"

namespace rl {
namespace {

using testing::TempFolder;

class PreferencesTest : public ::testing::Test {
 protected:
  // Each call reads the file afresh, so two stores opened this way see each other's changes only
  // through the disk. An empty write function means normal writing.
  Preferences open(WriteFn write = {}) {
    return Preferences(dir.path(), {[this](std::string_view line) { log.emplace_back(line); }, std::move(write)});
  }
  std::filesystem::path file() const { return dir / "prefs.json"; }

  TempFolder dir;
  std::vector<std::string> log;
};

TEST_F(PreferencesTest, ValuesSurviveSaveAndReopen) {
  {
    Preferences prefs = open();
    EXPECT_TRUE(prefs.setString("LoggedType", "Guest"));
    // Quotes and a letter outside ASCII must survive being escaped into JSON and read back.
    EXPECT_TRUE(prefs.setString("GuestPlayerName", "Zoë \"8-ball\" O'Neil"));
    EXPECT_TRUE(prefs.setString("empty", ""));
    EXPECT_TRUE(prefs.setInt("coins", -250));
    ASSERT_TRUE(prefs.save());
  }
  Preferences again = open();
  EXPECT_EQ(again.getString("LoggedType"), "Guest");
  EXPECT_EQ(again.getString("GuestPlayerName"), "Zoë \"8-ball\" O'Neil");
  EXPECT_TRUE(again.hasKey("empty"));
  // The fallback is for missing keys; a key stored with empty text returns that text.
  EXPECT_EQ(again.getString("empty", "fallback"), "");
  EXPECT_EQ(again.getInt("coins"), -250);
  EXPECT_EQ(again.getString("missing", "fallback"), "fallback");
  EXPECT_TRUE(log.empty());
}

TEST_F(PreferencesTest, UnsavedChangesStayInMemoryUntilSave) {
  Preferences prefs = open();
  EXPECT_FALSE(prefs.hasUnsavedChanges());
  prefs.setString("YD", "YD");
  EXPECT_TRUE(prefs.hasUnsavedChanges());
  // A second store sees nothing and no file exists yet, so setString() has touched memory alone.
  EXPECT_FALSE(open().hasKey("YD"));
  EXPECT_FALSE(std::filesystem::exists(file()));

  ASSERT_TRUE(prefs.save());
  EXPECT_FALSE(prefs.hasUnsavedChanges());
  prefs.deleteKey("never-set");
  // Deleting a key that isn't there changes nothing, so it must not ask for a save, whereas
  // deleting a real key does.
  EXPECT_FALSE(prefs.hasUnsavedChanges());
  prefs.deleteKey("YD");
  EXPECT_TRUE(prefs.hasUnsavedChanges());
}

TEST_F(PreferencesTest, DeleteKeyAndClear) {
  Preferences prefs = open();
  prefs.setString("LoggedType", "Facebook");
  prefs.setString("giving", "giving");
  prefs.setString("YD", "YD");
  ASSERT_TRUE(prefs.save());

  prefs.deleteKey("giving");
  prefs.deleteKey("never-set");
  EXPECT_FALSE(prefs.hasKey("giving"));
  EXPECT_TRUE(prefs.hasKey("YD"));

  // clear() persists by itself: nothing comes back on the next start.
  ASSERT_TRUE(prefs.clear());
  EXPECT_FALSE(prefs.hasKey("LoggedType"));
  // A store read from disk shows whether clear() wrote its result, since no save() follows it.
  Preferences again = open();
  for (const char* key : {"LoggedType", "giving", "YD"}) EXPECT_FALSE(again.hasKey(key)) << key;
}

TEST_F(PreferencesTest, IntegersParseAsStrictDecimal) {
  struct Case {
    const char* text;
    int expected;
  };
  // A number that no valid case produces, so a result of 77 can only mean that the text was
  // refused.
  constexpr int kFallback = 77;
  // The whole text must be an optional minus sign and digits: leading zeros pass, but a plus sign,
  // spaces, a fraction or trailing letters do not. Both ends of the int range are accepted, and
  // 2147483648, one past the top, gives the fallback instead of wrapping.
  const Case cases[] = {
      {"42", 42},
      {"0", 0},
      {"-7", -7},
      {"007", 7},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"2147483648", kFallback},  // out of range
      {"", kFallback},
      {"-", kFallback},
      {"+5", kFallback},
      {" 5", kFallback},
      {"5 ", kFallback},
      {"12abc", kFallback},
      {"4.5", kFallback},
      {"0x10", kFallback},
      {"Guest", kFallback},
  };
  Preferences prefs = open();
  for (const Case& c : cases) {
    // Stored as text and read as a number, which works because the conversion happens in getInt().
    prefs.setString("n", c.text);
    EXPECT_EQ(prefs.getInt("n", kFallback), c.expected) << '"' << c.text << '"';
  }
  EXPECT_EQ(prefs.getInt("absent", kFallback), kFallback);
}

TEST_F(PreferencesTest, FailedSaveKeepsPreviousValuesReadable) {
  for (const auto& writer : testing::failingWriters()) {
    SCOPED_TRACE(writer.name);
    {
      // A healthy store first puts a known file in place, and closes before the failing one opens.
      Preferences good = open();
      good.setString("LoggedType", "Guest");
      ASSERT_TRUE(good.save());
    }
    const std::string before = testing::readBytes(file());

    Preferences prefs = open(writer.write);
    prefs.setString("LoggedType", "EmailAccount");
    prefs.setString("email_account", "a@b.co");
    // Leaves the log empty for save(), so the single line expected below is its own.
    log.clear();
    IoStatus status = prefs.save();

    EXPECT_FALSE(status);
    // The changes are still pending after the failure, so a later save() can try again.
    EXPECT_TRUE(prefs.hasUnsavedChanges());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("save failed"), std::string::npos) << log[0];
    EXPECT_EQ(testing::readBytes(file()), before);
    Preferences reread = open();
    EXPECT_EQ(reread.getString("LoggedType"), "Guest");
    EXPECT_FALSE(reread.hasKey("email_account"));
    // The failed attempt must leave no partly written file beside the old one.
    EXPECT_EQ(testing::listFolder(dir.path()), std::vector<std::string>{"prefs.json"});
  }
}

TEST_F(PreferencesTest, SaveFailsWhenTheFolderCannotExist) {
  // A regular file takes the place of the parent folder, so the store's folder can't be created.
  // This holds for root as well, which a test based on permissions would not.
  testing::writeBytes(dir / "plain", "x");
  Preferences prefs(dir / "plain" / "rackline", {[this](std::string_view line) { log.emplace_back(line); }, {}});
  prefs.setString("LoggedType", "Guest");
  EXPECT_FALSE(prefs.save());
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("save failed"), std::string::npos) << log.back();
  EXPECT_EQ(testing::readBytes(dir / "plain"), "x");
}

TEST_F(PreferencesTest, UnreadableFileIsMovedAsideAndStoreStartsEmpty) {
  struct Case {
    const char* name;
    std::string contents;
  };
  // A file is taken whole or not at all. The last three cases are well-formed JSON or nearly so
  // and contain a readable LoggedType, but a newer format, one value that isn't text or nesting
  // 20000 levels deep still discards everything.
  const Case cases[] = {
      {"cut short", R"({"format": 1, "values": {"LoggedType": "Gu)"},
      {"empty file", ""},
      {"binary", std::string("\x00\xff\x13\x37", 4)},
      {"not an object", R"(["LoggedType", "Guest"])"},
      {"no format", R"({"values": {"LoggedType": "Guest"}})"},
      {"future format", R"({"format": 2, "values": {"LoggedType": "Guest"}})"},
      {"value not text", R"({"format": 1, "values": {"LoggedType": "Guest", "coins": 5}})"},
      {"nested past the depth bound", R"({"format": 1, "values": {"LoggedType": "Guest"}, "x": )" +
                                          std::string(20000, '[') + std::string(20000, ']') + "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case means no earlier damaged file exists, so the number in the new name
    // is 1 each time.
    TempFolder fresh;
    testing::writeBytes(fresh / "prefs.json", c.contents);
    log.clear();

    Preferences prefs(fresh.path(), {[this](std::string_view line) { log.emplace_back(line); }, {}});

    EXPECT_FALSE(prefs.hasKey("LoggedType"));
    // The damaged file is kept unchanged under the new name, so its contents can still be looked
    // at or rescued.
    EXPECT_EQ(testing::readBytes(fresh / "prefs.json.corrupt-1"), c.contents);
    EXPECT_FALSE(std::filesystem::exists(fresh / "prefs.json"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("prefs.json.corrupt-1"), std::string::npos) << log[0];

    // The store is usable again straight away.
    prefs.setString("LoggedType", "Guest");
    ASSERT_TRUE(prefs.save());
    EXPECT_EQ(Preferences(fresh.path()).getString("LoggedType"), "Guest");
  }
}

TEST_F(PreferencesTest, PasswordIsNeverKeptInThePlainStore) {
  Preferences prefs = open();
  // The key name decides, not the value or its type: text and number are both refused, and the
  // setters report it by returning false.
  EXPECT_FALSE(prefs.setString("password", "hunter22"));
  EXPECT_FALSE(prefs.setInt("password", 123456));
  EXPECT_FALSE(prefs.hasKey("password"));
  // One line per refused call, and the line must not repeat the value.
  ASSERT_EQ(log.size(), 2u);
  for (const auto& line : log) EXPECT_EQ(line.find("hunter22"), std::string::npos);
  prefs.setString("email_account", "a@b.co");
  ASSERT_TRUE(prefs.save());
  // Not even the key's name may reach the file.
  EXPECT_EQ(testing::readBytes(file()).find("password"), std::string::npos);

  // A file edited by hand does not smuggle it in either.
  testing::writeBytes(file(), R"({"format": 1, "values": {"password": "hunter22", "YD": "YD"}})");
  log.clear();
  Preferences edited = open();
  // The forbidden entry is dropped on loading while its neighbour YD is kept, so this file does
  // not count as damaged. The one log line tells of the dropped entry.
  EXPECT_FALSE(edited.hasKey("password"));
  EXPECT_EQ(edited.getString("password", "none"), "none");
  EXPECT_TRUE(edited.hasKey("YD"));
  EXPECT_EQ(log.size(), 1u);
}

}  // namespace
}  // namespace rl
