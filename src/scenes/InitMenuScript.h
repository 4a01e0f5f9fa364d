#pragma once
// The menu scene's controller: the player's own name, picture and coins, the way between the
// main menu and the table selection, quick game, offline play, the name-change dialog, switch
// user, and the message dialog it registers for every refusal shown in the menu.

#include <functional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/Text.h"
#include "state/GameSession.h"

namespace rl {

class InitMenuScript : public engine::Component {
 public:
  engine::Ref<engine::Text> playerName, videoRewardText;
  engine::Ref<engine::Image> playerAvatar;
  ScreenObject menuCanvas, tablesCanvas, gameTitle, changeDialog;
  engine::Ref<engine::InputField> inputNewName;
  engine::Ref<engine::Text> tooShortText;
  ScreenObject coinsText, coinsTextShop, dialog;
  engine::Ref<engine::Text> dialogText;
  float nameWidth = 2.8f;  // room for the name label, world units

  // Registers the dialogs, labels and itself in the scene's objects; shows the name, picture and coins.
  void awake() override;
  void update() override;

  // Hides the menu and its title and shows the tables; from the menu (false) a friend's
  // challenge prepared before is dropped.
  void showSelectTableScene(bool challengeFriend);
  void backToMenuFromTableSelect();
  // The search on the match set-up's table and stake as they stand (table 1 before any choice).
  void startQuickGame();
  void startQuickGameTableNumer(int tableNumer, int fee);
  void playOffline();
  void showChangeDialog();
  void hideChangeDialog();
  // Checks the typed name (the error label says why one is refused), closes the dialog and
  // saves it; the label shows the new name once the back end has taken it.
  void changeUserName();
  void switchUser();
  void ShowRewardedAd();
  void showAdStore();

 private:
  void showAvatar();
  engine::TexturePtr avatarSource_;  // the picture the round one was made from
  void showName(const std::string& name);
};

}  // namespace rl
