#pragma once
// The entry screen's choice: the splash when a sign-in kind is stored, else the login panel.
// The splash does not wait for ever: after a bounded time the connection-lost dialog offers
// a retry.

#include "platform/engine/Component.h"
#include "state/GameSession.h"

namespace rl {

class StartScriptController : public engine::Component {
 public:
  ScreenObject splashCanvas, LoginCanvas, menuCanvas;
  // Seconds the splash may stay up before the connection-lost dialog offers a way out.
  double signInTimeout = 15;

  void start() override;
  void update() override;
  void HideAllElements();

 private:
  double splashSeconds_ = 0;
  bool timedOut_ = false;
};

}  // namespace rl
