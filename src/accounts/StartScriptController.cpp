/*
 * Picks the panel to show at the start, then adds up engine time for as long as the splash is
 * active and raises the connection-lost dialog when the limit is reached.
 */
#include "accounts/StartScriptController.h"

#include "accounts/AccountsEnvironment.h"
#include "accounts/ConnectionLostController.h"
#include "platform/engine/Engine.h"
#include "state/StaticStrings.h"

namespace rl {

namespace {
GameSession& gm() { return session(); }
}  // namespace

void StartScriptController::start() {
  const bool signedInBefore = accounts::preferences().hasKey(PrefKeys::LoggedType);
  if (splashCanvas) splashCanvas->setActive(signedInBefore);
  if (LoginCanvas) LoginCanvas->setActive(!signedInBefore);
}

void StartScriptController::update() {
  const bool waiting = splashCanvas && splashCanvas->activeSelf();
  splashSeconds_ = waiting ? splashSeconds_ + engine().deltaTime() : 0;
  // Once the splash is hidden the time-out is armed again; until then the flag keeps the dialog to
  // one showing.
  if (!waiting) timedOut_ = false;
  if (waiting && !timedOut_ && splashSeconds_ >= signInTimeout) {
    timedOut_ = true;
    accounts::log("Sign-in has not finished in time");
    if (auto* c = sessionRef<ConnectionLostController>(gm()).get()) c->showDialog();
  }
}

void StartScriptController::HideAllElements() {
  if (menuCanvas) menuCanvas->setActive(true);
}

}  // namespace rl
