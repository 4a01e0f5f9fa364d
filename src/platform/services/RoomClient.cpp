/*
 * Turns the game's room calls into RoomMessage packets on an EnetLink, and turns replies and link
 * loss into callbacks plus a local copy of the room. Operations pass ready() and then sendOp();
 * replies arrive in onReceive(). When a RoomOnHost names another host, the link is dropped,
 * onDisconnected() reconnects there, and the next AuthOk repeats the stored request, with no
 * disconnected callback in between. The local room changes on replies or link loss, not when a
 * request is sent.
 */
#include "platform/services/RoomClient.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/services/EnetLink.h"
#include "platform/services/wire/RoomProtocol.h"

namespace rl::services {

using wire::RoomMessage;
using wire::RoomOp;

namespace {
double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
// Values at or below this disable the background timeout.
constexpr double kTimeoutOff = 0.1;
}  // namespace

RoomClient::RoomClient(RoomCallbacks callbacks, std::function<double()> clock)
    : cb_(std::move(callbacks)), clock_(clock ? std::move(clock) : steadySeconds) {
  // The Auth message is built from the stored fields, so a move to another host logs in again with
  // the same credentials and no help from the caller.
  link_ = std::make_unique<detail::EnetLink>(
      detail::EnetLink::Handlers{[this] {
                                   RoomMessage m;
                                   m.op = RoomOp::Auth;
                                   m.version = version_;
                                   m.username = username_;
                                   m.token = token_;
                                   sendOp(m);
                                 },
                                 [this](const std::uint8_t* d, std::size_t n) { onReceive(d, n); },
                                 [this](const std::string& cause) { onDisconnected(cause); }});
}

// Defined here because the header only forward-declares EnetLink, and unique_ptr needs the
// complete type to delete it.
RoomClient::~RoomClient() = default;

void RoomClient::connect(const std::string& host, std::uint16_t port, const std::string& username,
                         const std::string& token, const std::string& clientVersion) {
  host_ = host;
  username_ = username;
  token_ = token;
  // A new connect gives up a move still waiting for its disconnect; a stale target would otherwise
  // send the client to the old room's host.
  movingTo_ = 0;
  movingToHost_.clear();
  version_ = clientVersion;
  link_->connect(host, port);
}

void RoomClient::connect(const std::string& host, std::uint16_t port, const std::vector<std::uint16_t>& entryPorts,
                         const std::string& username, const std::string& token, const std::string& clientVersion) {
  connect(host, detail::pickEntryPort(port, entryPorts), username, token, clientVersion);
}

void RoomClient::disconnect() {
  // With the target cleared first, onDisconnected() takes this as a real end even if a move had
  // just begun.
  movingTo_ = 0;
  movingToHost_.clear();
  link_->disconnect("DisconnectByClient");
}

void RoomClient::cutLink() {
  movingTo_ = 0;
  movingToHost_.clear();
  link_->cut();
}

// Either continues a move to another host or ends the session. Only the second path clears the
// room and token and tells the game.
void RoomClient::onDisconnected(const std::string& cause) {
  // Cleared on both paths, so ready() refuses operations until the next AuthOk.
  authed_ = false;
  // A failure to reach the room's host ends like any lost connection, with the cause.
  arriving_ = movingTo_ != 0 && cause == "RoomOnHost";
  if (arriving_) {
    // Where the room is from now on: a later redirect without an address means that daemon's.
    if (!movingToHost_.empty()) host_ = std::exchange(movingToHost_, {});
    // The exchange zeroes movingTo_ as it passes the port on. If the new host cannot be reached,
    // the next call therefore takes the path below and reports the cause.
    link_->connect(host_, std::exchange(movingTo_, 0));
    return;
  }
  movingTo_ = 0;
  // Must come before the clears below, which would leave an empty name and a count of 0.
  lostRoom_ = {roomName_, actor_, static_cast<int>(players_.size())};
  roomName_.clear();
  players_.clear();
  properties_.clear();
  token_.clear();
  if (cb_.disconnected) cb_.disconnected(cause);
}

// Remembers requests that lead into a room, so they can be repeated on another host, and gives
// each new one a fresh count of moves. Other messages leave the stored request alone.
void RoomClient::sendOp(const RoomMessage& m) {
  if (m.op == RoomOp::JoinRandom || m.op == RoomOp::CreateRoom || m.op == RoomOp::JoinOrCreate ||
      m.op == RoomOp::JoinRoom) {
    roomRequest_ = m;
    moves_ = 0;
  }
  link_->send(wire::encode(m));
}

bool RoomClient::ready(const char* what) {
  if (authed_) return true;
  // Reported from the next poll(), like every other outcome.
  pendingFailures_.push_back(std::string(what) + ": not connected");
  return false;
}

void RoomClient::poll() {
  // Taken out of the member before the loop: a callback may start another operation that fails in
  // ready(), and appending to the vector being walked would break the iteration. Such a failure
  // waits for the next poll().
  auto failures = std::move(pendingFailures_);
  pendingFailures_.clear();
  for (const auto& f : failures)
    if (cb_.operationFailed) cb_.operationFailed(f);
  checkBackground();
  link_->poll();
}

void RoomClient::setInBackground(bool background) {
  // Only the change to background starts the timer; repeated calls with true keep the first time.
  if (background && !background_) backgroundSince_ = clock_();
  // Checked while background_ is still true, because poll() may not have run in the background and
  // a long pause would otherwise go unnoticed.
  if (!background) checkBackground();
  background_ = background;
}

void RoomClient::checkBackground() {
  if (!background_ || backgroundTimeout_ <= kTimeoutOff || link_->idle()) return;
  // With a timeout of 60 and a start at 100, the link stays at 160 and is dropped at 160.5.
  if (clock_() - backgroundSince_ > backgroundTimeout_) link_->disconnect("ClientTimeout");
}

void RoomClient::joinLobby() {
  if (!ready("join lobby")) return;
  RoomMessage m;
  m.op = RoomOp::JoinLobby;
  sendOp(m);
}

void RoomClient::joinRandomRoom(const RoomProperties& expected, int expectedMaxPlayers) {
  if (!ready("join random room")) return;
  RoomMessage m;
  m.op = RoomOp::JoinRandom;
  m.properties = expected;
  // Clamped before narrowing to a byte: 300 becomes 255, where a bare cast would give 44, and 256
  // would wrap to 0, which means any size.
  m.maxPlayers = static_cast<std::uint8_t>(std::clamp(expectedMaxPlayers, 0, 255));
  sendOp(m);
}

void RoomClient::createRoom(const std::string& name, const RoomOptions& o) {
  if (!ready("create room")) return;
  RoomMessage m;
  m.op = RoomOp::CreateRoom;
  m.name = name;
  m.visible = o.visible;
  m.maxPlayers = static_cast<std::uint8_t>(std::clamp(o.maxPlayers, 0, 255));
  m.properties = o.properties;
  m.lobbyKeys = o.lobbyProperties;
  sendOp(m);
}

void RoomClient::joinOrCreateRoom(const std::string& name, const RoomOptions& o) {
  if (!ready("join or create room")) return;
  RoomMessage m;
  m.op = RoomOp::JoinOrCreate;
  m.name = name;
  m.visible = o.visible;
  m.maxPlayers = static_cast<std::uint8_t>(std::clamp(o.maxPlayers, 0, 255));
  sendOp(m);
}

void RoomClient::joinRoom(const std::string& name) {
  if (!ready("join room")) return;
  RoomMessage m;
  m.op = RoomOp::JoinRoom;
  m.name = name;
  sendOp(m);
}

// properties_ is not touched here; it changes when PropertiesChanged arrives.
void RoomClient::setRoomProperties(const RoomProperties& properties) {
  if (!ready("set room properties")) return;
  RoomMessage m;
  m.op = RoomOp::SetProperties;
  m.properties = properties;
  sendOp(m);
}

// inRoom() stays true until LeftRoom arrives or the link drops.
void RoomClient::leaveRoom(bool becomeInactive) {
  if (!ready("leave room")) return;
  RoomMessage m;
  m.op = RoomOp::LeaveRoom;
  m.becomeInactive = becomeInactive;
  sendOp(m);
}

void RoomClient::raiseEvent(std::uint8_t code, const RoomValue& content) {
  if (!ready("raise event")) return;
  RoomMessage m;
  m.op = RoomOp::RaiseEvent;
  m.code = code;
  m.value = content;
  sendOp(m);
}

void RoomClient::flush() { link_->flush(); }

void RoomClient::setLinkSilence(std::uint32_t ms) { link_->setSilenceLimit(ms); }

bool RoomClient::delivering() const { return link_ && link_->delivering(); }

int RoomClient::subscribe(RoomEventHandler handler) {
  handlers_.emplace_back(nextHandler_, std::move(handler));
  // Ids count upwards and are not reused, so an old id cannot remove a newer handler.
  return nextHandler_++;
}

void RoomClient::unsubscribe(int id) {
  std::erase_if(handlers_, [id](const auto& h) { return h.first == id; });
}

std::vector<RoomPlayerInfo> RoomClient::otherPlayers() const {
  std::vector<RoomPlayerInfo> out;
  for (const auto& p : players_)
    if (p.actor != actor_) out.push_back(p);
  return out;
}

void RoomClient::onReceive(const std::uint8_t* data, std::size_t size) {
  auto m = wire::decodeRoom(data, size);
  if (!m) return;  // a malformed reply is ignored, as the daemon ignores ours
  switch (m->op) {
    case RoomOp::AuthOk:
      authed_ = true;
      playerName_ = m->name;
      // The exchange makes one AuthOk per move repeat the request; connectedToMaster is skipped
      // then, since the game never saw the link change.
      if (std::exchange(arriving_, false) && roomRequest_) {
        // Arrived on the room's host: ask again there, as if nothing happened in between.
        RoomMessage again = *roomRequest_;
        // The search has already found its room, so a random join becomes a join by the name
        // RoomOnHost gave, without the filters.
        if (again.op == RoomOp::JoinRandom) {
          again = {};
          again.op = RoomOp::JoinRoom;
        }
        again.name = roomRequest_->name;
        // Sent past sendOp(), which would reset moves_ and replace the stored JoinRandom with this
        // JoinRoom. The OperationFailed case needs the original op to report a failed random join.
        link_->send(wire::encode(again));
        break;
      }
      if (cb_.connectedToMaster) cb_.connectedToMaster();
      break;
    case RoomOp::AuthFailed:
      link_->disconnect(m->text.empty() ? "InvalidAuthentication" : m->text);
      break;
    case RoomOp::JoinedLobby:
      if (cb_.joinedLobby) cb_.joinedLobby();
      break;
    case RoomOp::CreatedRoom:
      if (cb_.createdRoom) cb_.createdRoom();
      break;
    case RoomOp::JoinedRoom:
      roomName_ = m->name;
      actor_ = m->actor;
      properties_ = m->properties;
      players_.clear();
      for (const auto& p : m->players) players_.push_back({p.actor, p.name});
      if (cb_.joinedRoom) cb_.joinedRoom();
      break;
    case RoomOp::JoinRandomFailed:
      if (cb_.joinRandomFailed) cb_.joinRandomFailed(m->text);
      break;
    case RoomOp::OperationFailed:
      // A room found by a random join can fill or close before we reach its host.
      if (m->failedOp == RoomOp::JoinRoom && roomRequest_ && roomRequest_->op == RoomOp::JoinRandom) {
        if (cb_.joinRandomFailed) cb_.joinRandomFailed("NoMatchFound");
        break;
      }
      if (cb_.operationFailed) cb_.operationFailed(m->text);
      break;
    // Moves 1 to 3 for a request are followed; the fourth is reported as a failure and the current
    // link stays up.
    case RoomOp::RoomOnHost:
      // Bounded, so two hosts that disagree cannot bounce us forever.
      if (!roomRequest_ || m->port == 0 || ++moves_ > 3) {
        if (cb_.operationFailed) cb_.operationFailed("RoomOnHost");
        break;
      }
      roomRequest_->name = m->name;
      movingTo_ = m->port;
      movingToHost_ = m->address;
      // Comes after the target is stored, and the cause must match the text onDisconnected()
      // compares, or the move ends as an ordinary disconnect.
      link_->disconnect("RoomOnHost");
      break;
    case RoomOp::PlayerEntered:
      players_.push_back({m->actor, m->name});
      if (cb_.playerEntered) cb_.playerEntered({m->actor, m->name});
      break;
    case RoomOp::PlayerLeft:
      std::erase_if(players_, [&](const auto& p) { return p.actor == m->actor; });
      if (cb_.playerLeft) cb_.playerLeft({m->actor, m->name});
      break;
    case RoomOp::PropertiesChanged:
      // Merges: keys not named in the message keep their values, and the callback gets only the
      // changed ones.
      for (const auto& [k, v] : m->properties) properties_[k] = v;
      if (cb_.roomPropertiesChanged) cb_.roomPropertiesChanged(m->properties);
      break;
    case RoomOp::LeftRoom:
      // Cleared before the callbacks, so they already see inRoom() as false and can ask for
      // another room.
      roomName_.clear();
      players_.clear();
      properties_.clear();
      if (cb_.leftRoom) cb_.leftRoom();
      // Back on the master side, as after the first connect.
      if (cb_.connectedToMaster) cb_.connectedToMaster();
      break;
    case RoomOp::Event: {
      // Handlers may subscribe or unsubscribe while we dispatch; walk a copy, skip the removed.
      auto snapshot = handlers_;
      for (const auto& [id, h] : snapshot) {
        bool live = std::any_of(handlers_.begin(), handlers_.end(), [id = id](const auto& x) { return x.first == id; });
        if (live && h) h(m->code, m->value, m->actor);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace rl::services
