#pragma once
// The panel that tells the player about a new version (forced or optional) and about a missing
// network. It lives with the remote-settings controller across scenes; `panel` is the part on
// screen, shown and hidden, while this component stays active.

#include <functional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Text.h"

namespace rl::config {

class UpdatePanelManager : public engine::Component {
 public:
  engine::Ref<engine::Button> YesButton;
  engine::Ref<engine::Text> YesText;
  engine::Ref<engine::Button> NoButton;
  engine::Ref<engine::Text> Tips;
  engine::Ref<engine::GameObject> panel;
  std::string ForcedUpdateTips = "The game needs to be updated, you need to reinstall it to play!";
  std::string NoNetworkTips = "The network connection failed, please open the network.";
  std::string UpdateTips = "There is a new version of the game. Does it need to be updated?";

  void awake() override;

  // Forced: one centred "OK" that opens `GameLink` and quits; nothing dismisses it. Optional:
  // "Yes" opens the link and quits, "No" hides the panel and then runs `callBcak` (may be empty).
  void ShowPanel(bool IsForcedUpdate, const std::string& GameLink, std::function<void()> callBcak);
  // One centred "OK" that hides the panel.
  void NoNetwork();
  // At once and then every 10 s of game time, for the rest of the app's life, on the settings
  // controller: reachable and not `isUpdate` hides the panel; unreachable and not
  // `IsForcedUpdate` shows NoNetwork().
  void CheckNetworked(bool isUpdate, bool IsForcedUpdate);

  bool shown() const;
  void hide();

 private:
  void show();
  void centreYes();
  void openAndQuit(const std::string& link);
  Vector3 yesHome_;  // where the scene put the Yes button, beside No
};

}  // namespace rl::config
