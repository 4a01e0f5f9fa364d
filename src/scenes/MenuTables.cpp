#include "scenes/MenuTables.h"

#include "accounts/AccountsEnvironment.h"
#include "accounts/FacebookManager.h"
#include "menu/TableCatalogue.h"
#include "state/GameManager.h"

namespace rl::scenes {

void selectTable(int tableNumber, int fee) {
  GameManager& g = GameManager::Instance();
  accounts::log("Fee: " + std::to_string(fee) + "  Coins: " + std::to_string(g.coinsCount));
  if (g.coinsCount < fee) {
    g.OpenDialog("Not Enough Coins!");
    return;
  }
  g.tableNumber = tableNumber;
  g.payoutCoins = fee;
  g.offlineMode = false;
  if (auto* fb = g.facebookManager.get()) fb->startRandomGame();
}

}  // namespace rl::scenes
