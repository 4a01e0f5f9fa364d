/*
 * Translates between the player record's text entries and the values the game works with. Lists
 * grow by appending quoted indices and are searched as plain text, without being split. The cue in
 * use makes a round trip through usedCueText and parseUsedCue, and parsers return an empty
 * optional for bad input. The functions share no state.
 */
#include "accounts/PlayerRecord.h"

#include <charconv>
#include <vector>

namespace rl::accounts {

namespace {
// Built by appending: GCC 12 at -O3 takes "'" + std::to_string(n) for an overlapping copy.
std::string quoted(int value) {
  std::string s(1, '\'');
  s += std::to_string(value);
  s += '\'';
  return s;
}
}  // namespace

// Duplicates are not filtered; buyGoods calls holdsQuotedIndex first for that reason.
std::string appendQuotedIndex(const std::string& list, int index) {
  std::string out = list;
  out += ';';
  out += quoted(index);
  return out;
}

bool holdsQuotedIndex(std::string_view list, int index) { return list.find(quoted(index)) != std::string_view::npos; }

std::string usedCueText(const UsedCue& c) {
  std::string out = quoted(c.index);
  for (int v : {c.power, c.aim, c.time}) {
    out += ';';
    out += quoted(v);
  }
  return out;
}

std::optional<int> parseDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  // Overflow sets ec, and leftover characters leave p short of end, so "12a" and "1 234" are both
  // refused.
  if (ec != std::errc() || p != end) return std::nullopt;
  return value;
}

std::optional<UsedCue> parseUsedCue(std::string_view text) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : text) {
    if (c == ';') {
      parts.push_back(cur);
      cur.clear();
    } else if (c != '\'') {
      cur += c;
    }
  }
  // The last part has no ';' after it, so it is added here.
  parts.push_back(cur);
  if (parts.size() < 4) return std::nullopt;
  int v[4];
  for (int i = 0; i < 4; ++i) {
    auto n = parseDecimal(parts[static_cast<std::size_t>(i)]);
    if (!n) return std::nullopt;
    v[i] = *n;
  }
  return UsedCue{v[0], v[1], v[2], v[3]};
}

std::string coinLabelText(long long coins) {
  if (coins == 0) return "0";
  const bool negative = coins < 0;
  // Negated as unsigned, because the lowest long long has no positive counterpart.
  unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(coins) : static_cast<unsigned long long>(coins);
  std::string digits = std::to_string(magnitude);
  if (digits.size() < 2) digits.insert(digits.begin(), '0');
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A blank goes in where the digits left are a multiple of three: "1234567" gets one before
    // index 1 and index 4.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  if (negative) out.insert(out.begin(), '-');
  return out;
}

services::UserData firstTimeEntries() {
  return {{RecordKeys::Cues, "'0'"}, {RecordKeys::Chats, ""}, {RecordKeys::UsedCue, usedCueText({})}};
}

}  // namespace rl::accounts
