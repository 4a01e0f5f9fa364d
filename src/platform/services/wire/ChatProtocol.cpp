/*
 * Converts a ChatMessage to and from bytes: one op byte, then just the fields that op uses, in a
 * fixed order with no tags. encode() and decodeChat() mirror each other case by case, so a field
 * added or moved in one must change in the other. Length limits are applied on reading, not on
 * writing.
 */
#include "platform/services/wire/ChatProtocol.h"

#include "platform/services/wire/Codec.h"

namespace rl::wire {

std::vector<std::uint8_t> encode(const ChatMessage& m) {
  Writer w;
  w.u8(static_cast<std::uint8_t>(m.op));
  // A 32-bit count, then each string with its own 32-bit length: "a" and "bc" take 4 + 5 + 6 = 15
  // bytes.
  auto names = [&] {
    w.u32(static_cast<std::uint32_t>(m.names.size()));
    for (const auto& s : m.names) w.text(s);
  };
  switch (m.op) {
    case ChatOp::Auth:
      w.text(m.version);
      w.text(m.username);
      w.text(m.token);
      break;
    case ChatOp::Subscribe:
    case ChatOp::AddFriends:
    case ChatOp::RemoveFriends:
    case ChatOp::Subscribed:
      names();
      break;
    case ChatOp::Publish:
      w.text(m.channel);
      w.text(m.text);
      break;
    case ChatOp::SetStatus:
      w.i32(m.status);
      break;
    case ChatOp::SendPrivate:
    case ChatOp::PrivateMessage:
      w.text(m.user);
      w.text(m.text);
      break;
    case ChatOp::AuthOk:
      w.text(m.user);
      break;
    case ChatOp::AuthFailed:
      w.text(m.text);
      break;
    case ChatOp::StatusUpdate:
      w.text(m.user);
      w.i32(m.status);
      break;
    case ChatOp::ChannelMessage:
      w.text(m.channel);
      w.text(m.user);
      w.text(m.text);
      break;
    case ChatOp::Error:
      w.u8(static_cast<std::uint8_t>(m.failedOp));
      w.text(m.text);
      break;
  }
  return w.take();
}

std::optional<ChatMessage> decodeChat(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kMaxPacket) return std::nullopt;
  Reader r(data, size);
  ChatMessage m;
  m.op = static_cast<ChatOp>(r.u8());
  auto names = [&] {
    // Each name needs at least its 4 length bytes, so a count of 10 with fewer than 40 bytes left
    // fails and yields 0.
    std::uint32_t n = r.count(4);
    for (std::uint32_t i = 0; i < n && r.ok(); ++i) m.names.push_back(r.text(256));
  };
  switch (m.op) {
    case ChatOp::Auth:
      m.version = r.text(64);
      m.username = r.text(256);
      // No limit given, so the codec's kMaxText applies.
      m.token = r.text();
      break;
    case ChatOp::Subscribe:
    case ChatOp::AddFriends:
    case ChatOp::RemoveFriends:
    case ChatOp::Subscribed:
      names();
      break;
    case ChatOp::Publish:
      m.channel = r.text(256);
      // A longer text fails the whole message; it is not cut.
      m.text = r.text(kMaxChatText);
      break;
    case ChatOp::SetStatus:
      m.status = r.i32();
      break;
    case ChatOp::SendPrivate:
    case ChatOp::PrivateMessage:
      m.user = r.text(256);
      m.text = r.text(kMaxChatText);
      break;
    case ChatOp::AuthOk:
      m.user = r.text(256);
      break;
    case ChatOp::AuthFailed:
      m.text = r.text();
      break;
    case ChatOp::StatusUpdate:
      m.user = r.text(256);
      m.status = r.i32();
      break;
    case ChatOp::ChannelMessage:
      m.channel = r.text(256);
      m.user = r.text(256);
      m.text = r.text(kMaxChatText);
      break;
    case ChatOp::Error:
      m.failedOp = static_cast<ChatOp>(r.u8());
      m.text = r.text();
      break;
    // The cast above accepts any byte, so values outside ChatOp end here.
    default:
      return std::nullopt;
  }
  // The one check for all reads above, and for leftovers: AuthOk with "bob" is 1 + 4 + 3 = 8
  // bytes, and a ninth rejects it.
  if (!r.done()) return std::nullopt;
  return m;
}

}  // namespace rl::wire
