// Matchmaking and the room's lifecycle: random join by table or create, the opponent's
// look-up, the ready wait and the table's start, leaving and the opponent leaving.
#include <utility>

#include "accounts/AccountSession.h"
#include "accounts/AccountsEnvironment.h"
#include "accounts/ControlAvatars.h"
#include "accounts/PlayerRecord.h"
#include "platform/device/PictureCodec.h"
#include "platform/services/RemoteSettingsClient.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"
#include "table/CueController.h"
#include "table/FrameState.h"
#include "table/PeerValues.h"

namespace rl {

using accounts::log;
using accounts::RecordKeys;

namespace {

GameSession& gm() { return session(); }

ControlAvatars* matchUp() { return sceneRef<ControlAvatars>().get(); }

const std::string* field(const services::UserData& data, const std::string& key) {
  auto it = data.find(key);
  return it == data.end() ? nullptr : &it->second;
}

}  // namespace

void AccountSession::setUpRoomCallbacks(services::RoomCallbacks& cb) {
  cb.joinRandomFailed = [this](const std::string&) {
    services::RoomOptions options;
    options.visible = true;
    options.maxPlayers = 2;
    // Listed with the version, so that a later one can look for its own; this one takes a room
    // without it too (an older game's, which speaks this version) and refuses others on joining.
    options.properties = {{wire::kTableProperty, static_cast<std::int32_t>(gm().match.tableNumber)},
                          {"isAvailable", true},
                          {kMatchProtocolKey, kMatchProtocolVersion}};
    options.lobbyProperties = {wire::kTableProperty, "isAvailable", kMatchProtocolKey};
    room_->createRoom("", options);
  };
  cb.createdRoom = [this] {
    roomOwner = true;
    gm().match.roomOwner = true;
    log("OnCreatedRoom");
  };
  cb.joinedRoom = [this] {
    if (std::exchange(leaveOnJoin_, false)) return leaveRoom();
    if (resume_.active) {
      // The seat is ours again only with the actor it had.
      if (room_->roomName() == resume_.room && room_->localActor() == resume_.actor) return backInSeat();
      return frameLost("the seat went to another actor");
    }
    log("OnJoinedRoom");
    log(std::string("Owner room: ") + (roomOwner ? "True" : "False"));
    gm().match.avatarOpponent = nullptr;
    roomEvents_.resetLog();
    if (roomOwner) {
      // A room made by name (a challenge's) is made without properties. The table is what the
      // daemon stakes the frames at.
      if (!room_->roomProperties().count(kMatchProtocolKey))
        room_->setRoomProperties({{kMatchProtocolKey, kMatchProtocolVersion},
                                  {wire::kTableProperty, static_cast<std::int32_t>(gm().match.tableNumber)}});
      return;
    }
    if (const char* why = otherProtocolVersion(room_->roomProperties())) return refuseOtherVersion(why);
    if (auto* c = matchUp()) c->setBackButton(false);
    readOpponentRecord(/*asOwner=*/false);
  };
  cb.playerEntered = [this](const services::RoomPlayerInfo&) {
    if (auto* c = matchUp()) c->hideLongTimeMessage();
    room_->setRoomProperties({{"isAvailable", false}});
    log("New player joined");
    if (auto* c = matchUp()) c->setBackButton(false);
    readOpponentRecord(/*asOwner=*/true);
  };
  cb.playerLeft = [this](const services::RoomPlayerInfo&) {
    GameSession& g = gm();
    g.match.opponentDisconnected = true;
    if (auto* c = matchUp()) {
      if (g.match.readyToAnimateCoins)
        c->playerDisconnected();
      else
        c->playerRejected = true;
      c->hideMessageBubble();
    }
    if (CueController* cc = sceneRef<CueController>().get()) {
      // After a decided frame the departure decides nothing.
      log(cc->resultShown ? "Player left after the result" : "Player disconnected. You won");
      g.match.playerDisconnected = true;
      leaveRoom();
      cc->opponentLeft();
    }
  };
  // A joiner can come in before the creator of a room made by name has put its version there.
  cb.roomPropertiesChanged = [this](const services::RoomProperties& changed) {
    if (roomOwner || !changed.count(kMatchProtocolKey)) return;
    if (const char* why = otherProtocolVersion(room_->roomProperties())) refuseOtherVersion(why);
  };
  cb.leftRoom = [this] {
    log("OnLeftRoom called");
    roomOwner = false;
    gm().match.roomOwner = false;
    // The result of a frame just decided by the departure stays for the end-of-frame screen.
    resetAllData(gm());
  };
}

void AccountSession::refuseOtherVersion(const char* why) {
  log(std::string("Room left: ") + why);
  leaveRoom();
  if (ControlAvatars* c = matchUp()) {
    c->cancelInvoke();
    c->stopAllRoutines();
    c->gameObject().setActive(false);
  }
  imReady = false;
  sceneObjects().OpenDialog(StaticStrings::otherGameVersion);
}

void AccountSession::JoinRoomAndStartGame() {
  roomOwner = false;
  gm().match.roomOwner = false;
  gm().match.opponentDisconnected = false;
  gm().match.receivedInitPositions = false;
  opponentReady = imReady = false;
  // A challenge room still held (an invitation never answered) would refuse the search.
  leaveRoom();
  room_->joinRandomRoom(
      {{wire::kTableProperty, static_cast<std::int32_t>(gm().match.tableNumber)}, {"isAvailable", true}}, 0);
}

void AccountSession::readOpponentRecord(bool asOwner) {
  const auto others = room_->otherPlayers();
  if (others.empty()) return;
  account_->getUserData(
      others.front().name, [this, asOwner](const services::UserData& data) { lookUpOpponent(data, asOwner); },
      [](const services::ServiceError& e) { log("Data updated error " + e.message); });
}

void AccountSession::foundOpponent(bool rejected) {
  if (auto* c = matchUp()) {
    c->foundPlayer = true;
    if (rejected) c->playerRejected = true;
  }
}

void AccountSession::lookUpOpponent(const services::UserData& data, bool asOwner) {
  GameSession& g = gm();
  if (asOwner) log("Data updated successfull ");
  const std::string* kind = field(data, RecordKeys::LoggedType);
  if (!kind) {
    g.match.nameOpponent = "Guest453678";
    foundOpponent(true);
    return;
  }
  if (*kind == PrefValues::Facebook) {
    getOpponentData(data);
    return;
  }
  if (const std::string* name = field(data, RecordKeys::PlayerName)) {
    g.match.nameOpponent = *name;
    foundOpponent(false);
  } else {
    g.match.nameOpponent = asOwner ? "Guest675824" : "Guest568253";
    foundOpponent(true);
  }
}

void AccountSession::getOpponentData(const services::UserData& data) {
  const std::string* name = field(data, RecordKeys::PlayerName);
  gm().match.nameOpponent = name ? *name : "Guest857643";
  if (const std::string* url = field(data, RecordKeys::PlayerAvatarUrl); url && !url->empty()) {
    loadImageOpponent(*url);
    return;
  }
  gm().match.avatarOpponent = nullptr;
  foundOpponent(false);
  if (auto* c = matchUp()) c->setBackButton(false);
}

void AccountSession::loadImageOpponent(const std::string& url) {
  log("Opponent image url: " + url);
  if (!downloads_) downloads_ = std::make_unique<services::WebDownloads>(*http_);
  auto done = [this] {
    foundOpponent(false);
    if (auto* c = matchUp()) c->setBackButton(false);
  };
  downloads_->download(
      url,
      [done](const std::string& bytes) {
        DecodedPicture p = decodePicture(bytes);
        if (!p.texture) log("Opponent image refused: " + p.error);
        gm().match.avatarOpponent = p.texture;
        done();
      },
      [done](const services::ServiceError& e) {
        log("Opponent image download error " + e.message);
        done();
      });
}

void AccountSession::OnEvent(std::uint8_t code, const services::RoomValue& content, int sender) {
  noteAwaySeconds(code, content, sender);
  roomEvents_.dispatch(code, content, sender);
}

void AccountSession::bindEvents() {
  roomEvents_.logTo([](const std::string& line) { log(line); }, /*reportsUnknown=*/true);
  // The match-up screen's, while it shows.
  auto shownMatchUp = []() -> ControlAvatars* {
    ControlAvatars* c = matchUp();
    return c && c->gameObject().activeInHierarchy() ? c : nullptr;
  };
  roomEvents_.on<MatchEvent::MatchUpPaused>([shownMatchUp](const match::Signal&, int) {
    ControlAvatars* c = shownMatchUp();
    if (!c) return;
    c->waitingOpponentTime = StaticStrings::roomDisconnectTimeout;
    c->opponentActive = false;
    c->showMessageBubble(StaticStrings::waitingForOpponent + " " +
                         std::to_string(static_cast<int>(c->waitingOpponentTime)));
    c->updateMessageBubbleText();
  });
  roomEvents_.on<MatchEvent::MatchUpResumed>([shownMatchUp](const match::Signal&, int) {
    ControlAvatars* c = shownMatchUp();
    if (!c) return;
    c->cancelInvoke("showLongTimeMessage");
    c->opponentActive = true;
    c->hideMessageBubble();
  });
  roomEvents_.on<MatchEvent::Rack>([this](const match::Rack& p, int) {
    GameSession& g = gm();
    log("Received the rack");
    if (p.balls) {
      // The table places the first fifteen, straight onto the bed.
      std::vector<Vector3> rack(p.balls->begin(),
                                p.balls->begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(p.balls->size(), 15)));
      for (const Vector3& b : rack)
        if (const char* why = peer::bedPositionFault(b)) return roomEvents_.refuse(code(MatchEvent::Rack), why);
      g.match.initPositions = std::move(rack);
      log("not null pos");
    } else {
      g.match.initPositions.clear();
      log("null pos");
    }
    g.match.receivedInitPositions = true;
    ++g.match.rackNumber;
  });
  // The daemon's word that the stakes moved (a peer's claim to be it is not believed).
  roomEvents_.on<MatchEvent::StakeTaken>([this](const match::Signal&, int sender) {
    if (sender != kDaemonSender) return;
    stakeHeld_ = true;
    refreshCoins();
  });
  roomEvents_.on<MatchEvent::StakeSettled>([this](const match::Signal&, int sender) {
    if (sender != kDaemonSender) return;
    stakeHeld_ = false;
    ++stakesSettled_;
    refreshCoins();
  });
  roomEvents_.on<MatchEvent::Ready>([this](const match::Ready& p, int) {
    GameSession& g = gm();
    // The opponent is ready whatever its text says: a cue we cannot read or believe is played
    // as the default one, rather than leaving the table unstarted or its clock at their word.
    std::optional<accounts::UsedCue> claim = p.cue ? accounts::parseReadyText(*p.cue) : std::nullopt;
    std::string why = claim ? "" : "the ready event names no cue";
    const accounts::UsedCue cue =
        claim ? accounts::checkedCue(*claim, accounts::CueClaim::IndexAndTime, menu::cueCatalogue(), &why)
              : accounts::UsedCue{};
    if (!why.empty()) log("Opponent's cue refused (" + why + "); playing the default cue");
    g.match.opponentCueIndex = cue.index;
    g.match.opponentCueTime = cue.time;
    opponentReady = true;
    waitAndStartGame();
  });
}

void AccountSession::waitAndStartGame() { waitingToStart_ = true; }

void AccountSession::startGameScene() { engine().loadScene("GameScene"); }

void AccountSession::leaveRoom() {
  if (room_->inRoom()) room_->leaveRoom(/*becomeInactive=*/true);
}

void AccountSession::LeaveGame() {
  GameSession& g = gm();
  if (resume_.active) giveUpSeat(resume_.joining);
  engine().loadScene("Menu");
  room_->setBackgroundTimeout(0);
  log("Timeout 3");
  if (CueController* cc = sceneRef<CueController>().get()) cc->removeOnEventCall();
  leaveRoom();
  roomOwner = false;
  g.match.roomOwner = false;
  resetAllData(g);
}

}  // namespace rl
