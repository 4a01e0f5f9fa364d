/*
 * Keeps the connection-lost dialog reachable across scenes and routes its buttons. The controller
 * registers itself in the session, so code in a later scene can find it there.
 */
#include "accounts/ConnectionLostController.h"

#include "accounts/AccountSession.h"
#include "accounts/AccountsEnvironment.h"
#include "platform/engine/Engine.h"

namespace rl {

namespace {
GameSession& gm() { return session(); }
}  // namespace

void ConnectionLostController::awake() {
  engine().dontDestroyOnLoad(&gameObject());
  sessionRef<ConnectionLostController>(gm()) = this;
}

void ConnectionLostController::showDialog() {
  if (canvas) canvas->setActive(true);
}

void ConnectionLostController::hideDialog() {
  if (canvas) canvas->setActive(false);
}

void ConnectionLostController::destroy() { engine().destroy(&gameObject()); }

void ConnectionLostController::closeApp() {
  if (accounts::environment().quit)
    accounts::environment().quit();
  else
    engine().requestQuit();
}

// A live account session signs in again through itself. Without one there is nothing to ask, so
// sign-in restarts from scratch with the logged state cleared.
void ConnectionLostController::retry() {
  if (auto* p = sessionRef<AccountSession>(gm()).get())
    p->switchUser();
  else
    restartSignIn(/*clearLogged=*/true);
}

void RoomDisconnector::Disconnect() {
  if (auto* p = sessionRef<AccountSession>(gm()).get()) p->DisconnectFromRoom();
}

}  // namespace rl
