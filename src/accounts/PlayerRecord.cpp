#include "accounts/PlayerRecord.h"

#include <charconv>
#include <vector>

namespace rl::accounts {

std::string appendQuotedIndex(const std::string& list, int index) {
  return list + ";'" + std::to_string(index) + "'";
}

bool holdsQuotedIndex(std::string_view list, int index) {
  return list.find("'" + std::to_string(index) + "'") != std::string_view::npos;
}

std::string usedCueText(const UsedCue& c) {
  return "'" + std::to_string(c.index) + "';'" + std::to_string(c.power) + "';'" + std::to_string(c.aim) + "';'" +
         std::to_string(c.time) + "'";
}

std::optional<int> parseDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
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
  unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(coins) : static_cast<unsigned long long>(coins);
  std::string digits = std::to_string(magnitude);
  if (digits.size() < 2) digits.insert(0, "0");
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

services::UserData firstTimeEntries() {
  return {{RecordKeys::Cues, "'0'"}, {RecordKeys::Chats, ""}, {RecordKeys::UsedCue, usedCueText({})}};
}

}  // namespace rl::accounts
