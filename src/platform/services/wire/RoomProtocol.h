#pragma once
// Messages of the room service over ENet (one reliable channel, so order is kept).
// One struct carries every message; `op` says which fields are meaningful.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/wire/Value.h"

namespace rl::wire {

inline constexpr std::uint8_t kRoomChannel = 0;
inline constexpr std::uint8_t kMaxRoomPlayers = 2;

// The match events the room service reads or sends itself, by the game's numbers
// (match/MatchProtocol.h): the play its referee follows and holds to its judgements, and the
// frame's start and result, which move its stakes.
namespace room_event {
inline constexpr std::uint8_t kStrike = 0;
inline constexpr std::uint8_t kShotSnapshot = 5;
inline constexpr std::uint8_t kFinalSnapshot = 6;
inline constexpr std::uint8_t kTurnPassed = 9;
inline constexpr std::uint8_t kTurnKept = 12;
inline constexpr std::uint8_t kFault = 13;
inline constexpr std::uint8_t kBallInHandBehindLine = 14;
inline constexpr std::uint8_t kCueBallPlaced = 15;
inline constexpr std::uint8_t kBallInHandDone = 16;
inline constexpr std::uint8_t kBallInHand = 17;
inline constexpr std::uint8_t kBreakPlayed = 18;
inline constexpr std::uint8_t kSenderWon = 19;
inline constexpr std::uint8_t kSenderLost = 20;
inline constexpr std::uint8_t kGroups = 21;
inline constexpr std::uint8_t kPocketCalled = 22;
inline constexpr std::uint8_t kRack = 198;
inline constexpr std::uint8_t kRematch = 195;
// From the daemon only (actor 0): the frame's stakes are in escrow; the escrow was paid out or
// given back. Either way the players' balances changed. A client raising them is ignored.
inline constexpr std::uint8_t kStakeTaken = 196;
inline constexpr std::uint8_t kStakeSettled = 197;
inline constexpr std::uint8_t kReady = 199;
// A seat kept for a player whose link dropped mid-frame: its opponent is told the table waits
// (from the away player), then goes on (from it, back); the returner gets the frame's state
// from the daemon (actor 0, a JSON text: server/README.md, "Away seats").
inline constexpr std::uint8_t kTablePaused = 151;
inline constexpr std::uint8_t kTableResumed = 152;
inline constexpr std::uint8_t kFrameState = 200;
}  // namespace room_event
// ENet disconnect data of a room link whose seat a newer connection of the same account took.
inline constexpr std::uint32_t kDisconnectReplaced = 4;
// The cause a room client reports for it: the seat is another connection's, so no rejoin.
inline constexpr const char* kReplacedCause = "SeatTakenOver";
// The room property naming the table, whose entry fee is each player's stake.
inline constexpr const char* kTableProperty = "tbl";

enum class RoomOp : std::uint8_t {
  // client -> daemon
  Auth = 1,  // version, username, token
  JoinLobby = 2,
  JoinRandom = 3,     // properties (expected), maxPlayers (0 = any)
  CreateRoom = 4,     // name (empty: daemon assigns), visible, maxPlayers, properties, lobbyKeys
  JoinOrCreate = 5,   // name, visible, maxPlayers
  SetProperties = 6,  // properties
  LeaveRoom = 7,      // becomeInactive
  RaiseEvent = 8,     // code, value
  JoinRoom = 9,       // name: an existing room only (where a RoomOnHost sends a random join)
  // daemon -> client
  AuthOk = 101,      // name (the authenticated account id)
  AuthFailed = 102,  // text
  JoinedLobby = 103,
  CreatedRoom = 104,       // name
  JoinedRoom = 105,        // name, actor, players, properties, maxPlayers
  JoinRandomFailed = 106,  // text
  OperationFailed = 107,   // failedOp, text
  PlayerEntered = 108,     // actor, name
  PlayerLeft = 109,        // actor, name
  Event = 110,             // code, actor (sender), value
  LeftRoom = 111,
  PropertiesChanged = 112,  // properties
  // name, port[, address]: the room lives on another host; connect there, authenticate again and
  // repeat the request for that room. Without an address the host is this daemon's (same
  // address); with one it belongs to another daemon sharing the same accounts. Only a daemon
  // with several room hosts, or sharing its lobby with other daemons, sends it.
  RoomOnHost = 113
};

struct RoomPlayer {
  std::int32_t actor = 0;
  std::string name;
  bool operator==(const RoomPlayer&) const = default;
};

struct RoomMessage {
  RoomOp op = RoomOp::JoinLobby;
  std::string version, username, token;  // Auth
  std::string name;                      // room or player name
  std::string text;                      // reason or message
  bool visible = true;
  bool becomeInactive = false;
  std::uint8_t maxPlayers = 0;
  std::uint8_t code = 0;
  RoomOp failedOp = RoomOp::JoinLobby;
  std::int32_t actor = 0;
  std::uint16_t port = 0;  // RoomOnHost
  std::string address;     // RoomOnHost: empty for the same address
  Value value;
  Properties properties;
  std::vector<std::string> lobbyKeys;
  std::vector<RoomPlayer> players;
};

std::vector<std::uint8_t> encode(const RoomMessage& m);
// Empty when the bytes are not exactly one well-formed message.
std::optional<RoomMessage> decodeRoom(const std::uint8_t* data, std::size_t size);

}  // namespace rl::wire
