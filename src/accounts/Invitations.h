#pragma once
// The challenge handshake's private chat texts ("INVITE_SEND;room;name;stake;table" and the
// four two-field replies) and the friends' status list, kept apart from the managers so that
// they can be checked without a connection.

#include <optional>
#include <string>
#include <vector>

namespace rl::invitations {

enum class Kind { Send, Accept, Reject, Start, Stop };

struct Invitation {
  Kind kind = Kind::Send;
  std::string room, name;
  int stake = 0, table = 0;  // "INVITE_SEND" only
};

// A shown name as it travels in a field: a ";" inside it would shift every later field.
std::string fieldSafe(const std::string& name);

// "INVITE_SEND;" + room + ";" + name + ";" + stake + ";" + table.
std::string sendText(const std::string& room, const std::string& name, int stake, int table);
// "INVITE_ACCEPT" / "INVITE_REJECT" / "INVITE_START" / "INVITE_STOP" + ";" + room + ";" + name.
std::string replyText(Kind kind, const std::string& room, const std::string& name);

// The first keyword found anywhere in the text decides (SEND, ACCEPT, REJECT, START, STOP, in
// that order). Empty for a text without one, and for one whose fields do not parse: a missing
// room or name, a stake or table that is not a whole decimal number, a negative stake, a table
// below 1.
std::optional<Invitation> parse(const std::string& text);

// The status bookkeeping of one report: the entry of `user` gets the status as decimal text, or
// a new entry [user, status] goes at the end; one entry per user, in order of first report.
void recordStatus(std::vector<std::vector<std::string>>& statuses, const std::string& user, int status);

}  // namespace rl::invitations
