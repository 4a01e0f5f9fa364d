#include "accounts/FriendDialogs.h"

#include "accounts/AccountSession.h"
#include "accounts/AccountsEnvironment.h"
#include "match/MatchProtocol.h"
#include "match/RoomMatchChannel.h"
#include "platform/engine/Engine.h"
#include "state/SceneObjects.h"
#include "table/FrameState.h"

namespace rl {

using accounts::log;

namespace {

GameSession& gm() { return session(); }

// An unassigned reference is skipped, so a dialog may lack some of its elements.
void show(const ScreenObject& o, bool on) {
  if (o) o->setActive(on);
}

// Reject and accept for a question, OK alone for a notice.
void showControls(const ScreenObject& reject, const ScreenObject& accept, const ScreenObject& ok, bool question) {
  show(reject, question);
  show(accept, question);
  show(ok, !question);
}

// The small menu's height without the add-friend row, in overlay units (100 px each).
constexpr float kShortMenuHeight = 2.6f;

}  // namespace

void ChallengeDialog::start() { sceneObjects().invitationDialog = &gameObject(); }

bool ChallengeDialog::shown() const { return panel && panel->activeSelf(); }

void ChallengeDialog::showInvitationDialog(int t, const std::string& name, const std::string& id,
                                           const std::string& room) {
  if (payoutCoinsText) payoutCoinsText->text = std::to_string(gm().match.payoutCoins);
  switch (t) {
    case 0:
      showControls(rejectButton, acceptButton, okButton, true);
      senderID = id;
      roomName = room;
      type = "invited";
      if (text) text->text = name + " invited you to game";
      show(panel, true);
      return;
    case 1:
      showControls(rejectButton, acceptButton, okButton, false);
      if (text) text->text = name + " can't play right now";
      show(panel, true);
      return;
    case 2:
      showControls(rejectButton, acceptButton, okButton, true);
      senderID = id;
      roomName = room;
      type = "accepted";
      if (AccountSession* p = sessionRef<AccountSession>(gm()).get()) p->checkCoinsAndStart(senderID, roomName);
      return;
    default:
      return;
  }
}

void ChallengeDialog::hideDialog(const std::string& a) {
  AccountSession* p = sessionRef<AccountSession>(gm()).get();
  if (p && type == "invited") {
    if (a == "accepted")
      p->acceptInvitation(senderID, roomName);
    else if (a == "rejected")
      p->rejectInvitation(senderID, roomName);
  } else if (p && type == "accepted") {
    if (a == "accepted")
      p->checkCoinsAndStart(senderID, roomName);
    else if (a == "rejected")
      p->stopInvitation(senderID, roomName);
  }
  show(panel, false);
}

void FriendRequestDialog::start() { sceneObjects().invitationDialog = &gameObject(); }

void FriendRequestDialog::onEnable() { showInvitationDialog({}, {}, {}); }

void FriendRequestDialog::showInvitationDialog(const std::string&, const std::string& id, const std::string& room) {
  showControls(rejectButton, acceptButton, okButton, true);
  senderID = id;
  roomName = room;
  type = "invited";
  if (text) text->text = gm().match.nameOpponent + " want to add you to Friends";
}

void FriendRequestDialog::accept() {
  if (AccountSession* p = sessionRef<AccountSession>(gm()).get())
    p->addOpponentAsFriend([button = sceneObjects().friendButtonMenu, panel = sceneObjects().smallMenu](bool ok) {
      if (ok) CheckIfPlayerIsFriend::hideAddFriend(button, panel);
    });
  gameObject().setActive(false);
}

void FriendRequestDialog::hideDialog(const std::string&) { gameObject().setActive(false); }

void TableSmallMenu::showMenu() { show(menuObject, true); }

void TableSmallMenu::hideMenu() { show(menuObject, false); }

void TableSmallMenu::AddFriend() {
  hideMenu();
  GameSession& g = gm();
  AccountSession* p = sessionRef<AccountSession>(g).get();
  if (g.match.offlineMode || !p) return;
  sendMatchEvent<MatchEvent::FriendRequest>(p->matchChannel(), {});
  p->matchChannel().flush();
  p->addOpponentAsFriend([button = sceneObjects().friendButtonMenu, panel = sceneObjects().smallMenu](bool ok) {
    if (ok) CheckIfPlayerIsFriend::hideAddFriend(button, panel);
  });
}

void TableSmallMenu::LeaveGame() {
  GameSession& g = gm();
  if (AccountSession* p = sessionRef<AccountSession>(g).get(); p && !g.match.offlineMode) {
    p->LeaveGame();
    return;
  }
  g.match.roomOwner = false;
  resetAllData(g);
  engine().loadScene("Menu");
}

// A panel without an image keeps its size, and only the button is hidden.
void CheckIfPlayerIsFriend::hideAddFriend(const ScreenObject& button, const ScreenObject& panel) {
  show(button, false);
  engine::GameObject* m = panel.get();
  auto* back = m ? m->getComponent<engine::Image>() : nullptr;
  if (back) back->size.y = kShortMenuHeight;
}

void CheckIfPlayerIsFriend::start() {
  GameSession& g = gm();
  sceneObjects().smallMenu = mainObject;
  sceneObjects().friendButtonMenu = AddFriendButton;
  AccountSession* p = sessionRef<AccountSession>(g).get();
  if (g.match.offlineMode || !p) {
    hideAddFriend(AddFriendButton, mainObject);
    return;
  }
  const auto others = p->room().otherPlayers();
  const std::string opponent = others.empty() ? std::string() : others.front().name;
  p->friendsList(
      [opponent, button = AddFriendButton, panel = mainObject](bool ok, const std::vector<std::string>& ids) {
        if (!ok) return;
        for (const auto& id : ids)
          if (id == opponent) {
            log("Already friends");
            hideAddFriend(button, panel);
            return;
          }
      });
}

}  // namespace rl
