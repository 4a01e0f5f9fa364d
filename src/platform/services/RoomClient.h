#pragma once
// The game's client of the room service. Every notification and event handler runs from poll(),
// which the engine pumps once per frame; nothing here starts a thread or waits. Do not destroy the
// client from inside one of its handlers (defer that to the end of the frame).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/wire/RoomProtocol.h"

namespace rl::services {

namespace detail {
class EnetLink;
}

using RoomValue = rl::wire::Value;
using RoomProperties = rl::wire::Properties;

struct RoomPlayerInfo {
  int actor = 0;
  std::string name;  // the player's account id, as the daemon authenticated it
};

// The room a link was in as it dropped: enough to ask for the seat back.
struct LostRoom {
  std::string name;  // empty: the link was in no room
  int actor = 0;
  int playerCount = 0;
};

struct RoomOptions {
  bool visible = true;
  int maxPlayers = 2;  // the service holds at most two
  RoomProperties properties;
  std::vector<std::string> lobbyProperties;  // keys a random join may filter on
};

struct RoomCallbacks {
  std::function<void()> connectedToMaster;  // after authentication, and again after each leave
  // `cause` is wire::kReplacedCause when a newer connection of this account took the seat.
  std::function<void(const std::string& cause)> disconnected;
  std::function<void()> joinedLobby;
  std::function<void()> createdRoom;
  std::function<void()> joinedRoom;
  std::function<void(const std::string& message)> joinRandomFailed;
  std::function<void(const std::string& message)> operationFailed;
  std::function<void()> leftRoom;
  std::function<void(const RoomPlayerInfo&)> playerEntered;
  std::function<void(const RoomPlayerInfo&)> playerLeft;
  std::function<void(const RoomProperties& changed)> roomPropertiesChanged;
};

using RoomEventHandler = std::function<void(std::uint8_t code, const RoomValue& content, int senderActor)>;

class RoomClient {
 public:
  // `clock` gives seconds on any monotonic scale; the background timeout is measured with it.
  explicit RoomClient(RoomCallbacks callbacks, std::function<double()> clock = {});
  ~RoomClient();

  // Custom authentication: "username" = account id, "Token" = the back end's room token.
  void connect(const std::string& host, std::uint16_t port, const std::string& username, const std::string& token,
               const std::string& clientVersion);
  // The same, entering through one of `entryPorts` picked at random (the room hosts the daemon
  // hands out with the token), so that a crowd spreads over the hosts. The list is trusted only
  // when it starts with `port`, the daemon's first host: otherwise it describes another address
  // mapping than ours and `port` is used.
  void connect(const std::string& host, std::uint16_t port, const std::vector<std::uint16_t>& entryPorts,
               const std::string& username, const std::string& token, const std::string& clientVersion);
  void disconnect();
  // The link lost at once, as when the network goes; the daemon is told with a bare disconnect
  // and `disconnected("ConnectionLost")` follows from the next poll(). For tests of the resume.
  void cutLink();
  void poll();

  void joinLobby();
  void joinRandomRoom(const RoomProperties& expected, int expectedMaxPlayers);  // 0: any
  void createRoom(const std::string& name, const RoomOptions& options);         // empty name: the service picks one
  void joinOrCreateRoom(const std::string& name, const RoomOptions& options);
  // An existing room by name only; a seat of this account kept there is given back with its actor.
  void joinRoom(const std::string& name);
  void setRoomProperties(const RoomProperties& properties);
  void leaveRoom(bool becomeInactive);
  // To every other player of the room, reliably and in order; never back to the sender.
  void raiseEvent(std::uint8_t code, const RoomValue& content);
  void flush();  // sends everything queued now instead of at the next service
  // Events sent that the service has not acknowledged yet; gone with the process if it ends now.
  bool delivering() const;

  int subscribe(RoomEventHandler handler);  // returns an id for unsubscribe
  void unsubscribe(int id);

  // Seconds in the background after which the connection is dropped; 0.1 or less: never.
  void setBackgroundTimeout(double seconds) { backgroundTimeout_ = seconds; }
  // How long the link may hear nothing from the daemon before it is lost (the daemon's
  // link_silence_seconds; wire::kLinkSilenceMs unless set). Takes effect at the next connect.
  void setLinkSilence(std::uint32_t ms);
  void setInBackground(bool background);

  bool connectedToMaster() const { return authed_; }
  bool inRoom() const { return !roomName_.empty(); }
  const std::string& roomName() const { return roomName_; }
  const std::string& playerName() const { return playerName_; }
  int localActor() const { return actor_; }
  int playerCount() const { return static_cast<int>(players_.size()); }
  std::vector<RoomPlayerInfo> otherPlayers() const;
  const RoomProperties& roomProperties() const { return properties_; }
  // Set as the link drops, before `disconnected`; kept until the next drop.
  const LostRoom& lostRoom() const { return lostRoom_; }

 private:
  void onReceive(const std::uint8_t* data, std::size_t size);
  void onDisconnected(const std::string& cause);
  void sendOp(const wire::RoomMessage& m);
  bool ready(const char* what);
  void checkBackground();

  RoomCallbacks cb_;
  std::function<double()> clock_;
  std::unique_ptr<detail::EnetLink> link_;
  std::string host_, username_, token_, version_;
  // The last request for a room, repeated on the host a RoomOnHost names.
  std::optional<wire::RoomMessage> roomRequest_;
  std::uint16_t movingTo_ = 0;
  std::string movingToHost_;  // the address a RoomOnHost named, or empty for host_'s
  bool arriving_ = false;     // reconnecting for roomRequest_: the next AuthOk repeats it
  int moves_ = 0;
  bool authed_ = false;
  std::string playerName_, roomName_;
  int actor_ = 0;
  std::vector<RoomPlayerInfo> players_;
  RoomProperties properties_;
  LostRoom lostRoom_;
  std::vector<std::pair<int, RoomEventHandler>> handlers_;
  int nextHandler_ = 1;
  std::vector<std::string> pendingFailures_;
  double backgroundTimeout_ = 0;
  bool background_ = false;
  double backgroundSince_ = 0;
};

}  // namespace rl::services
