#include "scenes/MenuTables.h"

#include "accounts/AccountsEnvironment.h"
#include "accounts/FacebookManager.h"
#include "accounts/PlayFabManager.h"
#include "scenes/MatchUpScreen.h"
#include "catalogue/TableCatalogue.h"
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
  if (g.inviteFriendActivated) {
    // The table buttons stay on screen, so the next one is a random match again.
    g.inviteFriendActivated = false;
    if (auto* p = g.playfabManager.get())
      p->challengeFriend(g.challengedFriendID, std::to_string(fee) + ";" + std::to_string(tableNumber));
    g.OpenDialog("Invite friends successfully");
    return;
  }
  if (auto* fb = g.facebookManager.get()) fb->startRandomGame();
}

}  // namespace rl::scenes
