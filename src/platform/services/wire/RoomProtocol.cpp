/*
 * Turns a room message into bytes and back: one op byte, then just the fields that op uses. encode
 * and decodeRoom are mirrored switches, and the bytes carry no field names, so both must list an
 * op's fields in the same order or one end misreads what the other wrote. A failed read does not
 * stop the parsing at once; the Reader remembers it, and the check at the end of decodeRoom drops
 * the whole message.
 */
#include "platform/services/wire/RoomProtocol.h"

namespace rl::wire {

namespace {
void writeNames(Writer& w, const std::vector<std::string>& v) {
  w.u32(static_cast<std::uint32_t>(v.size()));
  for (const auto& s : v) w.text(s);
}
// On a failed read the loop stops and a partial list comes back, so the result counts only if the
// reader is still ok afterwards.
std::vector<std::string> readNames(Reader& r) {
  std::vector<std::string> v;
  std::uint32_t n = r.count(4);
  for (std::uint32_t i = 0; i < n && r.ok(); ++i) v.push_back(r.text(256));
  return v;
}
}  // namespace

// Fields the op does not use are dropped silently, whatever they hold. An op that needs none, such
// as LeftRoom, becomes the single byte 111.
std::vector<std::uint8_t> encode(const RoomMessage& m) {
  Writer w;
  w.u8(static_cast<std::uint8_t>(m.op));
  switch (m.op) {
    case RoomOp::Auth:
      w.text(m.version);
      w.text(m.username);
      w.text(m.token);
      break;
    case RoomOp::JoinLobby:
    case RoomOp::JoinedLobby:
    case RoomOp::LeftRoom:
      break;
    case RoomOp::JoinRandom:
      writeProperties(w, m.properties);
      w.u8(m.maxPlayers);
      break;
    case RoomOp::CreateRoom:
      w.text(m.name);
      w.boolean(m.visible);
      w.u8(m.maxPlayers);
      writeProperties(w, m.properties);
      writeNames(w, m.lobbyKeys);
      break;
    case RoomOp::JoinOrCreate:
      w.text(m.name);
      w.boolean(m.visible);
      w.u8(m.maxPlayers);
      break;
    case RoomOp::SetProperties:
    case RoomOp::PropertiesChanged:
      writeProperties(w, m.properties);
      break;
    case RoomOp::LeaveRoom:
      w.boolean(m.becomeInactive);
      break;
    case RoomOp::RaiseEvent:
      w.u8(m.code);
      writeValue(w, m.value);
      break;
    case RoomOp::AuthOk:
    case RoomOp::CreatedRoom:
    case RoomOp::JoinRoom:
      w.text(m.name);
      break;
    case RoomOp::RoomOnHost:
      w.text(m.name);
      w.u16(m.port);
      // Left off for the same address, so such a redirect reads as it always did.
      if (!m.address.empty()) w.text(m.address);
      break;
    case RoomOp::AuthFailed:
    case RoomOp::JoinRandomFailed:
      w.text(m.text);
      break;
    case RoomOp::JoinedRoom:
      w.text(m.name);
      w.i32(m.actor);
      // The player count goes first because the reader needs it to know where the list ends and
      // the properties begin.
      w.u32(static_cast<std::uint32_t>(m.players.size()));
      for (const auto& p : m.players) {
        w.i32(p.actor);
        w.text(p.name);
      }
      writeProperties(w, m.properties);
      w.u8(m.maxPlayers);
      break;
    case RoomOp::OperationFailed:
      w.u8(static_cast<std::uint8_t>(m.failedOp));
      w.text(m.text);
      break;
    case RoomOp::PlayerEntered:
    case RoomOp::PlayerLeft:
      w.i32(m.actor);
      w.text(m.name);
      break;
    case RoomOp::Event:
      w.u8(m.code);
      w.i32(m.actor);
      writeValue(w, m.value);
      break;
  }
  return w.take();
}

std::optional<RoomMessage> decodeRoom(const std::uint8_t* data, std::size_t size) {
  // An empty packet has no op byte to read, and an oversized one is refused before any of it is
  // parsed.
  if (size == 0 || size > kMaxPacket) return std::nullopt;
  Reader r(data, size);
  RoomMessage m;
  // Any byte can be held by RoomOp, whose underlying type is uint8_t; numbers without a case end
  // in the default branch.
  m.op = static_cast<RoomOp>(r.u8());
  switch (m.op) {
    case RoomOp::Auth:
      m.version = r.text(64);
      m.username = r.text(256);
      m.token = r.text();
      break;
    case RoomOp::JoinLobby:
    case RoomOp::JoinedLobby:
    case RoomOp::LeftRoom:
      break;
    case RoomOp::JoinRandom:
      m.properties = readProperties(r);
      m.maxPlayers = r.u8();
      break;
    case RoomOp::CreateRoom:
      m.name = r.text(256);
      m.visible = r.boolean();
      m.maxPlayers = r.u8();
      m.properties = readProperties(r);
      m.lobbyKeys = readNames(r);
      break;
    case RoomOp::JoinOrCreate:
      m.name = r.text(256);
      m.visible = r.boolean();
      m.maxPlayers = r.u8();
      break;
    case RoomOp::SetProperties:
    case RoomOp::PropertiesChanged:
      m.properties = readProperties(r);
      break;
    case RoomOp::LeaveRoom:
      m.becomeInactive = r.boolean();
      break;
    case RoomOp::RaiseEvent:
      m.code = r.u8();
      m.value = readValue(r);
      break;
    case RoomOp::AuthOk:
    case RoomOp::CreatedRoom:
    case RoomOp::JoinRoom:
      m.name = r.text(256);
      break;
    case RoomOp::RoomOnHost:
      m.name = r.text(256);
      m.port = r.u16();
      // Bytes left after the port are what signals an address. A message ending at the port leaves
      // it empty, meaning the same host address. The ok test keeps a failed read from being taken
      // for a present address.
      if (r.ok() && !r.atEnd()) {
        m.address = r.text(255);
        if (m.address.empty()) r.fail();  // one way to say "same address", not two
      }
      break;
    case RoomOp::AuthFailed:
    case RoomOp::JoinRandomFailed:
      m.text = r.text();
      break;
    case RoomOp::JoinedRoom: {
      m.name = r.text(256);
      m.actor = r.i32();
      // 8 is the least a player takes: four bytes of actor and four for the length of an empty
      // name.
      std::uint32_t n = r.count(8);
      for (std::uint32_t i = 0; i < n && r.ok(); ++i) {
        RoomPlayer p;
        p.actor = r.i32();
        p.name = r.text(256);
        // A player cut short is still appended, which is harmless since the failed reader rejects
        // the message below.
        m.players.push_back(std::move(p));
      }
      m.properties = readProperties(r);
      m.maxPlayers = r.u8();
      break;
    }
    case RoomOp::OperationFailed:
      // Not checked against the known ops, so failedOp may hold a number that no enumerator names.
      m.failedOp = static_cast<RoomOp>(r.u8());
      m.text = r.text();
      break;
    case RoomOp::PlayerEntered:
    case RoomOp::PlayerLeft:
      m.actor = r.i32();
      m.name = r.text(256);
      break;
    case RoomOp::Event:
      m.code = r.u8();
      m.actor = r.i32();
      m.value = readValue(r);
      break;
    default:
      return std::nullopt;
  }
  // Catches both a read that failed anywhere above and bytes left over after the last field.
  if (!r.done()) return std::nullopt;
  return m;
}

}  // namespace rl::wire
