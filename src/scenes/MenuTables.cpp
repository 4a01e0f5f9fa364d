#include "scenes/MenuTables.h"

#include "accounts/AccountsEnvironment.h"
#include "accounts/FacebookManager.h"
#include "accounts/PlayFabManager.h"
#include "match/MatchUpScreen.h"
#include "menu/TableCatalogue.h"
#include "scenes/SceneKit.h"
#include "state/CoinText.h"
#include "state/GameManager.h"
#include "table/TableArt.h"

namespace rl::scenes {

using namespace rl::engine;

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

void addTableSelection(Scene& s) {
  GameManager& g = GameManager::Instance();
  // One column of online tables at the left edge.
  GameObject* column = s.create("TablesCanvas");
  column->layer = kUiLayer;
  column->localPosition = {-5.2f, 2.3f, 0};
  g.tablesCanvas = column;
  float y = 0;
  for (const TableEntry& t : kTables) {
    if (t.number == 0) continue;
    const int number = t.number, fee = t.fee;
    Button* b = addButton(s, "Table" + std::to_string(number), "", {0, y, 0}, {2.6f, 0.56f},
                          [number, fee] { selectTable(number, fee); });
    b->gameObject().setParent(column, false);
    b->gameObject().getComponent<Image>()->texture = cachedArt("tableCloth", number, 0, 0, [&t] {
      return art::cloth(260, 56, t.cloth);
    });
    Text* caption = b->gameObject().getComponentInChildren<Text>();
    caption->text = "Table " + std::to_string(number) + "   " + shortCoinText(fee);
    caption->color = Color::white();
    y -= 0.66f;
  }
  Button* quick = addButton(s, "QuickGameButton", "Quick Game", {0, y - 0.1f, 0}, {2.6f, 0.56f}, [] {
    GameManager& gm = GameManager::Instance();
    const TableEntry* t = findTable(gm.tableNumber);
    if (!t || t->number == 0) t = findTable(1);
    selectTable(t->number, t->fee);
  });
  quick->gameObject().setParent(column, false);

  // The message dialog.
  GameObject* dialog = s.create("MessageDialog");
  dialog->layer = kUiLayer;
  addImage(s, "Back", dialog, kUiLayer, {0, 0, 0}, {5.0f, 2.2f}, 50, nullptr, Color::rgb255(20, 30, 50, 245));
  Text* text = addLabel(s, "Text", "", {0, 0.4f, 0}, 0.4f, true, dialog);
  text->sortingOrder = 51;
  Button* ok = addButton(s, "DialogOkButton", "OK", {0, -0.5f, 0}, {1.6f, 0.56f}, [dialog] { dialog->setActive(false); });
  ok->gameObject().setParent(dialog, false);
  ok->gameObject().getComponent<Image>()->sortingOrder = 51;
  ok->gameObject().getComponentInChildren<Text>()->sortingOrder = 52;
  dialog->setActive(false);
  g.dialog = dialog;
  g.dialogText = text;

  buildMatchUpScreen(s);
}

}  // namespace rl::scenes
