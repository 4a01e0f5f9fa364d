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

std::optional<UsedCue> parseReadyText(std::string_view text) {
  // The index may carry its own sign, so the separator is the first dash after its first character.
  const auto dash = text.find('-', 1);
  if (text.empty() || dash == std::string_view::npos) return std::nullopt;
  auto index = parseDecimal(text.substr(0, dash));
  auto time = parseDecimal(text.substr(dash + 1));
  if (!index || !time) return std::nullopt;
  UsedCue c;
  c.index = *index;
  c.time = *time;
  return c;
}

UsedCue checkedCue(const UsedCue& claimed, CueClaim carried, const menu::CueCatalogue& catalogue, std::string* why) {
  auto entry = [&](int index) -> const menu::CueItem* {
    for (const auto& c : catalogue.cues)
      if (c.index == index) return &c;
    return nullptr;
  };
  auto asUsed = [](const menu::CueItem* c) { return c ? UsedCue{c->index, c->power, c->aim, c->time} : UsedCue{}; };
  const menu::CueItem* found = entry(claimed.index);
  std::string wrong;
  if (!found) {
    wrong = "cue " + std::to_string(claimed.index) + " is not in the catalogue";
  } else if (claimed.time != found->time ||
             (carried == CueClaim::Full && (claimed.power != found->power || claimed.aim != found->aim))) {
    wrong = "cue " + std::to_string(claimed.index) + " claimed ratings " +
            (carried == CueClaim::Full ? std::to_string(claimed.power) + "/" + std::to_string(claimed.aim) + "/" : "") +
            std::to_string(claimed.time) + ", the catalogue gives it " +
            (carried == CueClaim::Full ? std::to_string(found->power) + "/" + std::to_string(found->aim) + "/" : "") +
            std::to_string(found->time);
  }
  if (why) *why = wrong;
  return wrong.empty() ? asUsed(found) : asUsed(entry(0));
}

std::string coinLabelText(long long coins) {
  if (coins == 0) return "0";
  const bool negative = coins < 0;
  unsigned long long magnitude =
      negative ? 0ull - static_cast<unsigned long long>(coins) : static_cast<unsigned long long>(coins);
  std::string digits = std::to_string(magnitude);
  if (digits.size() < 2) digits.insert(digits.begin(), '0');
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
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
