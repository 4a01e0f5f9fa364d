#pragma once
// The connection-lost dialog, which survives scene changes, and the control handler that
// drops the room connection. The dialog offers a retry (sign in again from "LoginSplash")
// beside quitting, so a failed sign-in is never a dead end.

#include "platform/engine/Component.h"
#include "state/GameSession.h"

namespace rl {

class ConnectionLostController : public engine::Component {
 public:
  ScreenObject canvas;

  void awake() override;
  void showDialog();
  void hideDialog();
  bool dialogShown() const { return canvas && canvas->activeSelf(); }
  // Destroys its element if it still exists.
  void destroy();
  // The dialog's buttons.
  void closeApp();
  void retry();
};

class RoomDisconnector : public engine::Component {
 public:
  void Disconnect();
};

}  // namespace rl
