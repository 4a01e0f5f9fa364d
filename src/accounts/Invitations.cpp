/*
 * Builds and reads the semicolon-separated texts of the challenge handshake and keeps the friends'
 * status list. The builders and the parser share one keyword table, so a keyword changed there
 * changes on both sides. The functions hold no state.
 */
#include "accounts/Invitations.h"

#include <algorithm>
#include <charconv>

namespace rl::invitations {

namespace {

const char* keyword(Kind k) {
  switch (k) {
    case Kind::Send:
      return "INVITE_SEND";
    case Kind::Accept:
      return "INVITE_ACCEPT";
    case Kind::Reject:
      return "INVITE_REJECT";
    case Kind::Start:
      return "INVITE_START";
    case Kind::Stop:
      return "INVITE_STOP";
  }
  return "";
}

// Empty fields are kept, so positions stay fixed: "a;;b" gives three fields, "a;" two, and an
// empty text one empty field.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    const auto at = text.find(';', from);
    out.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return out;
    from = at + 1;
  }
}

// The whole text must be used up: "12" passes, while "12x", " 12" and "+12" fail, as does a number
// too large for int.
bool wholeNumber(const std::string& s, int& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::string fieldSafe(const std::string& name) {
  std::string out = name;
  std::replace(out.begin(), out.end(), ';', ',');
  return out;
}

std::string sendText(const std::string& room, const std::string& name, int stake, int table) {
  return std::string(keyword(Kind::Send)) + ";" + room + ";" + fieldSafe(name) + ";" + std::to_string(stake) + ";" +
         std::to_string(table);
}

std::string replyText(Kind kind, const std::string& room, const std::string& name) {
  return std::string(keyword(kind)) + ";" + room + ";" + fieldSafe(name);
}

// The field count must match exactly: "INVITE_SEND;r1;Ann;100;2" gives room r1, name Ann, stake
// 100 and table 2, but a sixth field makes it invalid. An empty room is refused, an empty name is
// not.
std::optional<Invitation> parse(const std::string& text) {
  std::optional<Kind> kind;
  for (Kind k : {Kind::Send, Kind::Accept, Kind::Reject, Kind::Start, Kind::Stop})
    if (text.find(keyword(k)) != std::string::npos) {
      kind = k;
      break;
    }
  if (!kind) return std::nullopt;
  const auto f = split(text);
  Invitation inv;
  inv.kind = *kind;
  // Every reply carries a room and a name; an invitation a stake and a table as well.
  const std::size_t need = *kind == Kind::Send ? 5 : 3;
  if (f.size() < need || f[1].empty()) return std::nullopt;
  inv.room = f[1];
  inv.name = f[2];
  if (*kind == Kind::Send) {
    if (f.size() != need || !wholeNumber(f[3], inv.stake) || !wholeNumber(f[4], inv.table) || inv.stake < 0 ||
        inv.table < 1)
      return std::nullopt;
  } else if (f.size() != need) {
    return std::nullopt;
  }
  return inv;
}

// Entries that are not a pair are passed over and left unchanged.
void recordStatus(std::vector<std::vector<std::string>>& statuses, const std::string& user, int status) {
  for (auto& entry : statuses)
    if (entry.size() == 2 && entry[0] == user) {
      entry[1] = std::to_string(status);
      return;
    }
  statuses.push_back({user, std::to_string(status)});
}

}  // namespace rl::invitations
