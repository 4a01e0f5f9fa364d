#pragma once
// The player record's keys and value formats on the account back end: coins in decimal,
// owned cues and chat packs as quoted-index lists ("'0';'3'"), the cue in use as four quoted
// integers, and the coin label of the menu and the shop.

#include <optional>
#include <string>
#include <string_view>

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

// A decimal integer without separators (an optional '-', digits, within int).
std::optional<int> parseDecimal(std::string_view text);

// The coin label: "0" for 0, else at least two digits with a blank between groups of three
// (5 shows "05", 1234567 shows "1 234 567").
std::string coinLabelText(long long coins);

// The entries every new account starts with: "Cues" "'0'", "Chats" "", "UsedCue" all zeros.
services::UserData firstTimeEntries();

}  // namespace rl::accounts
