// Presence on the chat service, the friends list for the friends screen, and the challenge
// handshake that brings two friends into one private room.
#include <algorithm>
#include <charconv>

#include "accounts/AccountSession.h"
#include "accounts/AccountsEnvironment.h"
#include "accounts/ControlAvatars.h"
#include "accounts/FriendDialogs.h"
#include "accounts/Invitations.h"
#include "accounts/PlayerRecord.h"
#include "accounts/SocialSession.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"
#include "table/CueController.h"

namespace rl {

using accounts::log;
using accounts::RecordKeys;
using invitations::Kind;
using services::ServiceError;

namespace {

// Keeps a chat client connected and routes its events back into the session, fills the friends
// screen from the account service, and carries a challenge from sending to start or stop. Incoming
// messages pass through dispatchInvitation, which checks them against the room name, the pending
// challenge and the current scene before a dialog opens; the accept, start and stop methods answer
// over the same chat. challengeRoom_ holds the room of the challenge awaiting an answer, and
// profile.friendsIDForStatus holds the ids a new chat connection will watch. chat_ may still be
// null, so code that uses it tests it first.
GameSession& gm() { return session(); }

constexpr const char* kChannel = "invitationsChannel";
// Cuts the last doubling in chatRetryDelay, where 1 << 5 would give 32.
constexpr double kMaxChatRetryDelay = 30;

// The result points into data, so it is good only while that map lives. Null means the key is
// absent, which callers treat differently from an empty value.
const std::string* field(const services::UserData& data, const std::string& key) {
  auto it = data.find(key);
  return it == data.end() ? nullptr : &it->second;
}

// The menu's invitation dialog; while a table is loaded the registered dialog is the table's,
// so there is none and invitations are dropped.
ChallengeDialog* menuDialog() {
  engine::GameObject* d = sceneObjects().invitationDialog.get();
  return d ? d->getComponent<ChallengeDialog>() : nullptr;
}

// The presence of a CueController in the scene is the whole test. dispatchInvitation asks it on
// arrival and again before showing the dialog, because a table may load in between.
bool atTable() { return sceneRef<CueController>().get() != nullptr; }

// Without a registered ControlAvatars the canvas is simply switched on; the back button is changed
// only on the first path.
void openMatchUpWithoutBack() {
  if (ControlAvatars* c = sceneRef<ControlAvatars>().get()) {
    c->MatchPlayer();
    c->setBackButton(false);
  } else if (engine::GameObject* canvas = sceneObjects().MatchPlayersCanvas.get()) {
    canvas->setActive(true);
  }
}

bool contains(const std::vector<std::string>& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

// Builds a new client each time instead of reviving the old one. The steps then chain through
// callbacks: connected subscribes to the channel, and subscribed sets the online status and hands
// over the friends to watch.
void AccountSession::connectToChat() {
  services::ChatCallbacks cb;
  cb.connected = [this] {
    if (chat_) chat_->subscribe({kChannel});
  };
  cb.subscribed = [this](const std::vector<std::string>&) {
    log("Subscribed to a new channel - set online status!");
    // Reset only once subscribed, so a link that connects but drops before this point keeps
    // lengthening the wait between tries.
    chatRetries_ = 0;
    if (!chat_) return;
    chat_->setOnlineStatus(2);
    // A new connection watches nobody: the friends fetched before it came (or watched through the
    // one it replaces) would otherwise never be heard of again.
    if (!gm().profile.friendsIDForStatus.empty()) chat_->addFriends(gm().profile.friendsIDForStatus);
  };
  cb.disconnected = [this](const std::string&) { onChatDisconnected(); };
  cb.statusUpdate = [this](const std::string& user, int status) { OnStatusUpdate(user, status); };
  cb.privateMessage = [this](const std::string& sender, const std::string& text) { OnPrivateMessage(sender, text); };
  cb.operationFailed = [](const std::string& message) { log("Chat service: " + message); };
  // The old client may be the one whose handler asked for this; it goes at the next pump.
  if (chat_) retiredChats_.push_back(chat_);
  // Stored before connect is called, since the callbacks reach the client through chat_.
  chat_ = std::make_shared<services::ChatClient>(std::move(cb));
  gm().chatClient = chat_;
  const accounts::ServiceEndpoints where = accounts::endpoints();
  // Uses authToken as it stands, so onChatDisconnected fetches a new one before it comes here.
  chat_->connect(where.chatHost, where.chatPort, account_->chatPorts(), signedInId, authToken, kClientVersion);
}

// Gives 0 for the first loss, then 1, 2, 4, 8 and 16 for losses two to six, and 30 from the
// seventh on. The inner min also keeps the shift small however long the outage lasts.
double AccountSession::chatRetryDelay(int losses) {
  // At once after a first loss; a service that stays away is asked less and less often.
  if (losses <= 1) return 0;
  return std::min(kMaxChatRetryDelay, static_cast<double>(1 << std::min(losses - 2, 5)));
}

void AccountSession::onChatDisconnected() {
  log("Chat disconnected called!!!!!!!!!!! Reconnect");
  if (tornDown_) return;
  // Counted before the delay is worked out, so the first loss passes 1 and retries with no wait.
  ++chatRetries_;
  invoke("connectToChat", chatRetryDelay(chatRetries_), [this] {
    // A fresh token: the one of the sign-in may have expired by now, and an expired one
    // would be refused again at once, for ever.
    account_->getRoomToken(
        appId(),
        [this](const std::string& token) {
          authToken = token;
          connectToChat();
        },
        [this](const ServiceError& e) {
          OnServiceError(e);
          // A failed token request counts as one more loss: it re-enters this method, raises the
          // counter and schedules a later try. The loop ends when a token arrives or the session
          // is torn down.
          onChatDisconnected();
        });
  });
}

// The status is recorded whether or not a friends screen is open; an open screen is then updated
// as well.
void AccountSession::OnStatusUpdate(const std::string& user, int status) {
  log("STATUS UPDATE CHAT!");
  log("Status change for: " + user + " to: " + std::to_string(status));
  invitations::recordStatus(gm().profile.friendsStatuses, user, status);
  if (FriendsScreen* screen = sceneObjects().friendsScreen.get()) screen->updateFriendStatus(status, user);
}

// Passes false with an empty list on failure, so a caller can tell a failed request from a player
// with no friends. The invitation check relies on this and drops the invitation in both cases.
void AccountSession::friendsList(std::function<void(bool, const std::vector<std::string>&)> done) {
  account_->getFriends(
      true,
      [done](const std::vector<services::FriendInfo>& friends) {
        std::vector<std::string> ids;
        for (const auto& f : friends) ids.push_back(f.accountId);
        if (done) done(true, ids);
      },
      [done](const ServiceError& e) {
        log(e.message);
        if (done) done(false, {});
      });
}

// Fetches the list once per friends screen. A later call for the same screen skips the fetch and
// only renews the chat watch and the social rows; a different screen object has none of these
// rows, so the list is read again.
void AccountSession::GetAccountFriends() {
  const bool social = accounts::preferences().getString(PrefKeys::LoggedType) == PrefValues::Facebook;
  auto socialRowsOrShow = [social] {
    if (SocialSession* fb = sessionRef<SocialSession>(gm()).get(); social && fb) fb->getSocialInvitableFriends();
    if (FriendsScreen* s = sceneObjects().friendsScreen.get()) s->showFriends({}, {}, {});
  };
  if (alreadyGotFriends && friendsScreenFilled.get() == sceneObjects().friendsScreen.get()) {
    if (!social && chat_) {
      chat_->removeFriends(gm().profile.friendsIDForStatus);
      chat_->addFriends(gm().profile.friendsIDForStatus);
    }
    socialRowsOrShow();
    return;
  }
  account_->getFriends(
      true,
      [this, socialRowsOrShow](const std::vector<services::FriendInfo>& friends) {
        log(std::to_string(friends.size()));
        std::vector<std::string> ids, names, status;
        // Rows go in with empty names, which are filled as each record arrives. The answers may
        // come in any order, so each one captures its index: for three friends, the third answer
        // arriving first still updates row 2.
        for (std::size_t i = 0; i < friends.size(); ++i) {
          const services::FriendInfo& f = friends[i];
          ids.push_back(f.accountId);
          names.emplace_back();
          log("Title: " + f.displayName);
          // The display name is the account id.
          account_->getUserData(
              f.displayName,
              [i, display = f.displayName](const services::UserData& data) {
                const std::string* name = field(data, RecordKeys::PlayerName);
                // A record without a player name leaves the row's name blank.
                if (!name) return;
                log("Added " + *name);
                // Looked up again when the answer arrives, as the screen may have closed or been
                // replaced since the request.
                if (FriendsScreen* s = sceneObjects().friendsScreen.get())
                  s->updateName(static_cast<int>(i), *name, display);
              },
              [](const ServiceError& e) { log("Data updated error " + e.message); });
          status.push_back(f.accountId);
        }
        // Kept in the profile so that a chat connection made later can watch the same friends from
        // its subscribed callback.
        gm().profile.friendsIDForStatus = status;
        FriendsScreen* screen = sceneObjects().friendsScreen.get();
        if (screen) screen->addAccountFriends(ids, names, {});
        Add(ids);
        socialRowsOrShow();
        // Set only after a successful fetch, so a failed one is tried again at the next call.
        alreadyGotFriends = true;
        friendsScreenFilled = screen;
      },
      [](const ServiceError& e) { log(e.message); });
}

// The work runs after a delay, so the ids are captured by value and the chat client is checked
// when the timer fires, not when it is set.
void AccountSession::Add(const std::vector<std::string>& ids) {
  invoke("Add", 1.0, [this, ids] {
    if (!chat_) return;
    chat_->removeFriends(gm().profile.friendsIDForStatus);
    chat_->addFriends(ids);
  });
}

// Both players call this with the same name: whoever comes first creates the room and the other
// joins it. Ownership and ready flags left from an earlier match are cleared first, even when the
// player is already in the right room and nothing else happens.
void AccountSession::enterPrivateRoom(const std::string& room) {
  GameSession& g = gm();
  roomOwner = false;
  g.match.roomOwner = false;
  g.match.opponentDisconnected = false;
  g.match.receivedInitPositions = false;
  opponentReady = imReady = false;
  if (room_->inRoom()) {
    if (room_->roomName() == room) return;
    leaveRoom();
  }
  services::RoomOptions options;
  // Both players know the room by name, so it needs no listing, and two places leave no room for a
  // third player.
  options.visible = false;
  options.maxPlayers = 2;
  room_->joinOrCreateRoom(room, options);
}

// Expects the message as stake, semicolon, table: "500;2" gives stake 500 and table 2. Anything
// else is logged and dropped before a message is sent or a room entered.
void AccountSession::challengeFriend(const std::string& id, const std::string& message) {
  const auto semi = message.find(';');
  int stake = 0, table = 0;
  // The whole text must be a number that fits an int. "500x" fails because parsing stops before
  // the end, and an empty part fails at once.
  auto number = [](std::string_view s, int& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
  };
  if (semi == std::string::npos || !number(std::string_view(message).substr(0, semi), stake) ||
      !number(std::string_view(message).substr(semi + 1), table)) {
    log("Challenge not sent: " + message);
    return;
  }
  // The invited player's id comes first; dispatchInvitation checks messages against this order on
  // both sides.
  const std::string room = id + signedInId;
  if (chat_) {
    chat_->sendPrivateMessage(id, invitations::sendText(room, gm().profile.nameMy, stake, table));
    chat_->publish(kChannel, "So Long, and Thanks for All the Fish!");
  }
  log("Send invitation to: " + id);
  // A second challenge overwrites the first, after which an answer to the earlier one is ignored.
  challengeRoom_ = room;
  enterPrivateRoom(room);
}

void AccountSession::sendInvitationReply(int kind, const std::string& to, const std::string& room) {
  if (chat_) chat_->sendPrivateMessage(to, invitations::replyText(static_cast<Kind>(kind), room, gm().profile.nameMy));
}

// Compares the balance with match.payoutCoins, which dispatchInvitation set from the invitation
// just before showing its dialog. A balance equal to the stake is enough. When coins are short,
// the Reject sent here makes the challenger leave the waiting room.
void AccountSession::acceptInvitation(const std::string& senderId, const std::string& room) {
  GameSession& g = gm();
  if (g.profile.coinsCount >= g.match.payoutCoins) {
    sendInvitationReply(static_cast<int>(Kind::Accept), senderId, room);
    enterPrivateRoom(room);
    openMatchUpWithoutBack();
  } else {
    sendInvitationReply(static_cast<int>(Kind::Reject), senderId, room);
    sceneObjects().OpenDialog("Not Enough Coins!");
  }
}

void AccountSession::rejectInvitation(const std::string& senderId, const std::string& room) {
  sendInvitationReply(static_cast<int>(Kind::Reject), senderId, room);
}

// The challenger's step after an Accept. The stake is checked on this side too; if it can't be
// met, stopInvitation tells the friend and gives up the room.
void AccountSession::checkCoinsAndStart(const std::string& friendId, const std::string& room) {
  GameSession& g = gm();
  if (g.profile.coinsCount >= g.match.payoutCoins) {
    sendInvitationReply(static_cast<int>(Kind::Start), friendId, room);
    openMatchUpWithoutBack();
    // The friend may have entered before the answer came: the search restarted above, so the
    // opponent is looked up again.
    if (room_->inRoom() && room_->roomName() == room && !room_->otherPlayers().empty()) {
      if (ControlAvatars* c = sceneRef<ControlAvatars>().get()) c->hideLongTimeMessage();
      readOpponentRecord(/*asOwner=*/true);
    }
  } else {
    stopInvitation(friendId, room);
    sceneObjects().OpenDialog("Not Enough Coins!");
  }
}

void AccountSession::stopInvitation(const std::string& friendId, const std::string& room) {
  // Cleared first, so an answer that arrives late no longer matches a challenge.
  challengeRoom_.clear();
  sendInvitationReply(static_cast<int>(Kind::Stop), friendId, room);
  // Nobody will play in it; staying would also refuse the next random join.
  if (room_->inRoom() && room_->roomName() == room) leaveRoom();
}

void AccountSession::OnPrivateMessage(const std::string& sender, const std::string& text) {
  if (tornDown_ || sender == signedInId) return;
  dispatchInvitation(sender, text);
}

void AccountSession::dispatchInvitation(const std::string& sender, const std::string& text) {
  const auto inv = invitations::parse(text);
  if (!inv) {
    log("Ignored a private message that is no invitation from " + sender);
    return;
  }
  // Indexed by the numeric value of Kind, so the entries must stay in the enum's order.
  static const char* const names[] = {"INVITE_SEND ", "INVITE_ACCEPT ", "INVITE_REJECT ", "INVITE_START ",
                                      "INVITE_STOP "};
  log(names[static_cast<int>(inv->kind)] + text + "  " + sender + " room: " + inv->room);
  // An invitation names the room of its two players: for one to us ours first, for a reply to
  // ours the sender's first. Any other room is not this handshake's.
  const bool toUs = inv->kind == Kind::Send || inv->kind == Kind::Start || inv->kind == Kind::Stop;
  // When A1 challenges B2 the room is "B2A1". B2 receives Send and expects its own id plus the
  // sender's, "B2A1"; A1 receives Accept and expects the sender's id plus its own, again "B2A1".
  if (inv->room != (toUs ? signedInId + sender : sender + signedInId)) {
    log("Ignored an invitation for another room");
    return;
  }
  // An answer counts only for the challenge this player is waiting on.
  if ((inv->kind == Kind::Accept || inv->kind == Kind::Reject) && inv->room != challengeRoom_) {
    log("Ignored an answer to no challenge of ours");
    return;
  }
  // A frame in play is never left for a dialog, and its stake stays as it is.
  if (atTable() && inv->kind != Kind::Start) {
    log("Invitation dropped at the table");
    return;
  }
  switch (inv->kind) {
    case Kind::Send: {
      if (room_->inRoom()) {
        log("Invitation dropped: already in a room");
        return;
      }
      // Copies the parsed invitation, because it runs after the friends request has answered and
      // this method has returned.
      auto show = [this, sender, inv = *inv] {
        ChallengeDialog* d = menuDialog();
        // Repeats the earlier checks, as the player may have entered a room or a table while the
        // friends list was on its way.
        if (!d || atTable() || room_->inRoom()) return;
        GameSession& g = gm();
        // Taken over only when the dialog is about to show, so a dropped invitation leaves the
        // current table and stake untouched.
        g.match.tableNumber = inv.table;
        g.match.payoutCoins = inv.stake;
        d->showInvitationDialog(0, inv.name, sender, inv.room);
      };
      // Only a back-end friend may invite, as the list stands now (it may have changed on
      // another device since it was last read).
      friendsList([sender, show](bool ok, const std::vector<std::string>& ids) {
        if (ok && contains(ids, sender))
          show();
        else
          log("Invitation dropped: not a friend " + sender);
      });
      return;
    }
    case Kind::Accept:
      if (ChallengeDialog* d = menuDialog()) d->showInvitationDialog(2, inv->name, sender, inv->room);
      return;
    case Kind::Reject:
      // Cleared so that a repeated answer for the same room is ignored.
      challengeRoom_.clear();
      if (room_->inRoom() && room_->roomName() == inv->room) leaveRoom();
      if (ChallengeDialog* d = menuDialog()) d->showInvitationDialog(1, inv->name, sender, inv->room);
      return;
    // Nothing is left to do: the invited player entered the room and opened the match-up when
    // accepting.
    case Kind::Start:
      return;
    case Kind::Stop:
      invitationStopped(sender);
      return;
  }
}

// Marks the match-up screen as rejected at once, then reads the sender's record to have a name to
// show. A record of the social login kind is handed to getOpponentData; otherwise the stored
// player name is used, or a guest name if there is none.
void AccountSession::invitationStopped(const std::string& sender) {
  ControlAvatars* c = sceneRef<ControlAvatars>().get();
  if (c) c->playerRejected = true;
  account_->getUserData(
      sender,
      [this](const services::UserData& data) {
        GameSession& g = gm();
        // Fetched anew, since the screen seen before the request may be gone by the time the
        // record arrives.
        ControlAvatars* screen = sceneRef<ControlAvatars>().get();
        const std::string* kind = field(data, RecordKeys::LoggedType);
        if (kind && *kind == PrefValues::Facebook) {
          getOpponentData(data);
          return;
        }
        if (const std::string* name = field(data, RecordKeys::PlayerName)) {
          g.match.nameOpponent = *name;
          if (screen) {
            screen->foundPlayer = true;
            screen->setBackButton(false);
          }
          return;
        }
        g.match.nameOpponent = "Guest453678";
        if (screen) {
          screen->foundPlayer = true;
          screen->playerRejected = true;
        }
      },
      [](const ServiceError& e) { log("Data updated error " + e.message); });
}

// Uses the other player's room name as the account id to befriend. With nobody else in the room it
// reports false without asking the service.
void AccountSession::addOpponentAsFriend(std::function<void(bool)> done) {
  const auto others = room_->otherPlayers();
  if (others.empty()) {
    if (done) done(false);
    return;
  }
  const std::string id = others.front().name;
  account_->addFriend(
      id,
      [done] {
        log("Added friend successfully");
        if (done) done(true);
      },
      [done](const ServiceError& e) {
        log("Error adding friend: " + e.code);
        if (done) done(false);
      });
}

}  // namespace rl
