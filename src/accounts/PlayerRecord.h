#pragma once
// The player record's keys and value formats on the account back end: coins in decimal,
// owned cues and chat packs as quoted-index lists ("'0';'3'"), the cue in use as four quoted
// integers, and the coin label of the menu and the shop.

#include <optional>
#include <string>
#include <string_view>

#include "catalogue/ShopCatalogue.h"
#include "platform/services/AccountClient.h"

namespace rl::accounts {

struct RecordKeys {
  RecordKeys() = delete;
  static constexpr const char* Coins = "Coins";
  static constexpr const char* Cues = "Cues";
  static constexpr const char* Chats = "Chats";
  static constexpr const char* UsedCue = "UsedCue";
  static constexpr const char* LoggedType = "LoggedType";
  static constexpr const char* PlayerName = "PlayerName";
  static constexpr const char* FacebookID = "FacebookID";
  static constexpr const char* PlayerAvatarUrl = "PlayerAvatarUrl";
};

struct UsedCue {
  int index = 0, power = 0, aim = 0, time = 0;
  bool operator==(const UsedCue&) const = default;
};

// The list with ";'index'" appended, whatever the list held ("" gives ";'2'").
std::string appendQuotedIndex(const std::string& list, int index);
// The list holds the index in its quoted form ('1' never matches inside '10').
bool holdsQuotedIndex(std::string_view list, int index);

// "'index';'power';'aim';'time'".
std::string usedCueText(const UsedCue& cue);
// The first four ";"-separated parts with their apostrophes removed, as decimal integers;
// nothing when there are fewer than four or one does not parse.
std::optional<UsedCue> parseUsedCue(std::string_view text);

// The ready event's text, "index-time" ("3-1", "-1-5"), as a cue with power and aim 0; nothing
// when it does not read.
std::optional<UsedCue> parseReadyText(std::string_view text);

// Which of a cue's numbers a claim carries: the record all four, the ready text index and time.
enum class CueClaim { Full, IndexAndTime };
// The cue a player's numbers stand for on this device. The catalogue gives each cue one set of
// ratings (the time is extra seconds on the turn clock), so anything else is a lie or another
// build's catalogue: an index it lacks, or a carried rating that differs from its entry, gives
// the default cue (index 0 and its ratings) and `why` says what was wrong; otherwise the entry's
// own numbers.
UsedCue checkedCue(const UsedCue& claimed, CueClaim carried, const menu::CueCatalogue& catalogue,
                   std::string* why = nullptr);

// A decimal integer without separators (an optional '-', digits, within int).
std::optional<int> parseDecimal(std::string_view text);

// The coin label: "0" for 0, else at least two digits with a blank between groups of three
// (5 shows "05", 1234567 shows "1 234 567").
std::string coinLabelText(long long coins);

// The entries every new account starts with: "Cues" "'0'", "Chats" "", "UsedCue" all zeros.
services::UserData firstTimeEntries();

}  // namespace rl::accounts
