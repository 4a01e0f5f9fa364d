#pragma once
// The friends features' dialogs and the table's small menu: the menu's invitation dialog, the
// table's friend-request dialog, the small menu with its add-friend control, and the check
// that hides that control when adding would be pointless.

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"
#include "state/GameSession.h"

namespace rl {

// The menu's dialog for a friend's challenge and the challenger's answers. Lives on an element
// that stays active; `panel` is what shows and hides.
class ChallengeDialog : public engine::Component {
 public:
  ScreenObject panel, okButton, rejectButton, acceptButton, matchPlayersCanvas;
  Ref<engine::Text> text, payoutCoinsText;
  std::string senderID, roomName, type;  // type: "", "invited" or "accepted"

  void start() override;
  // 0: invited (accept / reject); 1: the friend cannot play (OK only); 2: the friend accepted
  // (not shown; the coin check runs at once). Other types do nothing.
  void showInvitationDialog(int type, const std::string& name, const std::string& id, const std::string& room);
  // From the dialog's controls: "accepted", "rejected"; any other text only closes it.
  void hideDialog(const std::string& a);
  bool shown() const;
};

// The table's friend-request dialog, opened by the opponent's add-friend control (event 192):
// it lives on the dialog's panel and fills itself in whenever the panel is shown.
class FriendRequestDialog : public engine::Component {
 public:
  ScreenObject okButton, rejectButton, acceptButton;
  Ref<engine::Text> text;
  std::string senderID, roomName, type;

  void onEnable() override;
  void start() override;
  void showInvitationDialog(const std::string& name, const std::string& id, const std::string& room);
  void accept();
  void hideDialog(const std::string& a);
};

// The table's small menu: leave the frame, or ask the opponent to become a friend.
class TableSmallMenu : public engine::Component {
 public:
  ScreenObject menuObject;
  void AddFriend();
  void showMenu();
  void hideMenu();
  void LeaveGame();
};

// At the start of a table: registers the small menu, and hides the add-friend control offline
// or when the opponent already is a friend.
class CheckIfPlayerIsFriend : public engine::Component {
 public:
  ScreenObject AddFriendButton, mainObject;  // mainObject carries the panel's backdrop
  void start() override;
  // The panel without its add-friend control. Replies pass the pair of the table that asked, so
  // a late one cannot touch the next table's menu.
  static void hideAddFriend(const ScreenObject& button, const ScreenObject& panel);
};

}  // namespace rl
