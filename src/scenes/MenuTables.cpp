/*
 * Turns a press on a table button into a friend challenge or a random online game, once the
 * balance covers the fee.
 */
#include "scenes/MenuTables.h"

#include "accounts/AccountSession.h"
#include "accounts/AccountsEnvironment.h"
#include "accounts/SocialSession.h"
#include "catalogue/TableCatalogue.h"
#include "scenes/MatchUpScreen.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"

namespace rl::scenes {

void selectTable(int tableNumber, int fee) {
  GameSession& g = session();
  SceneObjects& objects = sceneObjects();
  accounts::log("Fee: " + std::to_string(fee) + "  Coins: " + std::to_string(g.profile.coinsCount));
  // A balance equal to the fee is enough: with a fee of 500, 500 coins pass, while 499 open the
  // dialog and leave the match fields untouched.
  if (g.profile.coinsCount < fee) {
    objects.OpenDialog("Not Enough Coins!");
    return;
  }
  g.match.tableNumber = tableNumber;
  g.match.payoutCoins = fee;
  g.match.offlineMode = false;
  if (g.match.inviteFriendActivated) {
    // The table buttons stay on screen, so the next one is a random match again.
    g.match.inviteFriendActivated = false;
    // Fee and table travel as one string, fee first: 500 on table 3 gives "500;3".
    if (auto* p = sessionRef<AccountSession>(g).get())
      p->challengeFriend(g.match.challengedFriendID, std::to_string(fee) + ";" + std::to_string(tableNumber));
    objects.OpenDialog("Invite friends successfully");
    return;
  }
  if (auto* fb = sessionRef<SocialSession>(g).get()) fb->startRandomGame();
}

}  // namespace rl::scenes
