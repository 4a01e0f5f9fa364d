/*
 * Uses one panel for two messages, an update request and a lost network, rewriting its texts,
 * listeners and Yes position for each. awake has to run before ShowPanel, as it records the
 * position that the optional form restores. CheckNetworked repeats on the settings controller's
 * timer and shows or hides the panel when the answer arrives.
 */
#include "config/UpdatePanelManager.h"

#include "config/ConfigEnvironment.h"
#include "config/GameConfigManager.h"
#include "platform/engine/Engine.h"

namespace rl::config {

void UpdatePanelManager::awake() {
  if (YesButton) yesHome_ = YesButton->gameObject().localPosition;
}

bool UpdatePanelManager::shown() const { return panel && panel->activeSelf(); }

void UpdatePanelManager::show() {
  if (panel) panel->setActive(true);
}

void UpdatePanelManager::hide() {
  if (panel) panel->setActive(false);
}

void UpdatePanelManager::centreYes() {
  if (!YesButton) return;
  Vector3& p = YesButton->gameObject().localPosition;
  p = {0, p.y, 0};
}

void UpdatePanelManager::openAndQuit(const std::string& link) {
  openRemoteLink(link);
  engine().requestQuit();
}

void UpdatePanelManager::ShowPanel(bool IsForcedUpdate, const std::string& GameLink, std::function<void()> callBcak) {
  // Tested before anything is changed, so a panel lacking a part is not left half rewritten.
  if (!YesButton || !YesText || !NoButton || !Tips) return;
  // The button is shared with NoNetwork, whose hide listener would otherwise still run on the same
  // click. The link is captured by copy, since the click comes after the caller's string may be
  // gone.
  YesButton->removeAllListeners();
  YesButton->addListener([this, GameLink] { openAndQuit(GameLink); });
  if (IsForcedUpdate) {
    centreYes();
    YesText->text = "OK";
    Tips->text = ForcedUpdateTips;
    NoButton->gameObject().setActive(false);
  } else {
    // A no-network panel before may have centred Yes, where it would cover No.
    YesButton->gameObject().localPosition = yesHome_;
    YesText->text = "Yes";
    NoButton->gameObject().setActive(true);
    Tips->text = UpdateTips;
    NoButton->removeAllListeners();
    NoButton->addListener([this, callBcak = std::move(callBcak)] {
      hide();
      if (callBcak) callBcak();
    });
  }
  show();
}

void UpdatePanelManager::NoNetwork() {
  if (!YesButton || !YesText || !NoButton || !Tips) return;
  centreYes();
  YesText->text = "OK";
  Tips->text = NoNetworkTips;
  NoButton->gameObject().setActive(false);
  YesButton->removeAllListeners();
  YesButton->addListener([this] { hide(); });
  show();
}

void UpdatePanelManager::CheckNetworked(bool isUpdate, bool IsForcedUpdate) {
  GameConfigManager* owner = GameConfigManager::instance.get();
  if (!owner) return;
  engine::Ref<UpdatePanelManager> self = this;
  auto check = [owner, self, isUpdate, IsForcedUpdate] {
    owner->checkReachability([self, isUpdate, IsForcedUpdate](bool reachable) {
      UpdatePanelManager* p = self.get();
      if (!p) return;
      // Reachable with isUpdate, or unreachable with IsForcedUpdate, leaves the panel as it is.
      if (reachable && !isUpdate)
        p->hide();
      else if (!reachable && !IsForcedUpdate)
        p->NoNetwork();
    });
  };
  check();
  // Cancelled first, so that a second call replaces the running check and its flags instead of
  // adding another beside it.
  owner->cancelInvoke("CheckNetworked");
  owner->invokeRepeating("CheckNetworked", 10, 10, check);
}

}  // namespace rl::config
