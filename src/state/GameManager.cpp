/*
 * Creates the game record on demand, puts its per-frame fields back to their starting values, and
 * shows messages through the dialog objects the record refers to.
 */
#include "state/GameManager.h"

#include <cstdio>

namespace rl {

GameManager* GameManager::instance = nullptr;

GameManager& GameManager::Instance() {
  // Deliberately never freed: the record outlives every scene and every exit path.
  if (!instance) instance = new GameManager();
  return *instance;
}

// The record is never rebuilt, so a per-frame field left out here carries its old value into the
// next frame.
void GameManager::resetAllData() {
  wasFault = validPot = stopTimer = ownSolids = playersHaveTypes = firstBallTouched = false;
  readyToAnimateCoins = opponentDisconnected = offlineMode = hasCueInHand = ballsStriked = false;
  receivedInitPositions = false;
  opponentActive = true;
  offlinePlayerTurn = 1;
  offlinePlayer1OwnSolid = true;
  solidPoted = stripedPoted = ballTouchedBand = 0;
  messageTime = 0;
  faultMessage.clear();
  ballTouchBeforeStrike = std::make_shared<std::vector<std::string>>();
}

void GameManager::OpenDialog(const std::string& text) {
  // A missing text is skipped silently; only a missing dialog is reported.
  if (engine::Text* t = dialogText.get()) t->text = text;
  if (engine::GameObject* d = dialog.get()) d->setActive(true);
  else std::fprintf(stderr, "GameManager: no message dialog in this scene for \"%s\"\n", text.c_str());
}

}  // namespace rl
