/*
 * Registers the game's scenes by name and builds the table scene with its Menu button, chat and
 * optional bot. The frame starters write to one shared settings object and to the session's match
 * fields, then load "GameScene", whose builder reads both to choose between an online channel and
 * a bot. Both must therefore be filled in before the load.
 */
#include "scenes/Scenes.h"

#include "accounts/AccountSession.h"
#include "config/ConfigScenes.h"
#include "friends/FriendsScreenBuilder.h"
#include "scenes/FriendScenes.h"
#include "scenes/LoginSplashScene.h"
#include "scenes/MatchUpScreen.h"
#include "scenes/MenuScene.h"
#include "scenes/TableLayout.h"
#include "scenes/WinnerSceneBuilder.h"
#include "shop/AdvertController.h"
#include "shop/FreeCoinsScreen.h"
#include "shop/ShopScreen.h"
#include "state/GameSession.h"
#include "table/CueController.h"
#include "table/FrameState.h"
#include "table/TableArt.h"
#include "table/TableBot.h"
#include "ui/SceneKit.h"

namespace rl::scenes {

using namespace rl::engine;

namespace {

const Color kNight = Color::rgb255(14, 24, 40);

void gameScene(Scene& s) {
  TableSettings& t = tableSettings();
  GameSceneOptions options = t.table;
  AccountSession* account = sessionRef<AccountSession>(session()).get();
  // A channel already in the settings wins. The account's goes only into this local copy, so the
  // stored settings don't carry it to a later table.
  if (!options.channel && account && !session().match.offlineMode) options.channel = &account->matchChannel();
  buildGameScene(s, options);
  Engine* e = &s.engine();
  float halfW =
      kUiHalfHeight * (e->screenHeight() > 0 ? static_cast<float>(e->screenWidth()) / e->screenHeight() : 16.0f / 9);
  // In the top bar's corner: below it, it would cover a corner pocket and its call button.
  Button* menu = addButton(s, "MenuButton", "Menu", {-halfW + layout::kMenuX, layout::kTopBarY, 0}, {0.8f, 0.42f}, [e] {
    GameSession& g = session();
    rl::menu::interstitialOnLeaveGame();
    // Leaving an online frame leaves its room: the opponent wins.
    if (AccountSession* p = sessionRef<AccountSession>(g).get(); p && !g.match.offlineMode) {
      // The online path ends here, without the reset and menu load below; those serve offline
      // frames and sessions with no account.
      p->LeaveGame();
      return;
    }
    g.match.roomOwner = false;
    resetAllData(g);
    e->loadScene("Menu");
  });
  menu->gameObject().getComponent<Image>()->sortingOrder = 44;  // over the top bar
  menu->gameObject().getComponentInChildren<Text>()->sortingOrder = 45;
  addTableChat(s, {-halfW + layout::kMenuX, layout::kTopBarY - 0.5f, 0}, halfW);
  if (account && !session().match.offlineMode)
    addTableFriendMenu(s, {-halfW + layout::kMenuX, -kUiHalfHeight + 0.3f, 0});  // below the power bar
  // This frame was built from the copy taken above, so it keeps the old seed, while setUpTableBot
  // below already sees the new one.
  ++t.table.rackSeed;                                                            // the next frame racks differently
  if (t.bots || t.computer) {
    auto* bot = s.create("Bot")->addComponent<TableBot>();
    bot->report = t.botReport;
    // The pockets' aim points: the capture circles, pulled a little towards the table.
    for (int k = 1; k <= 6; ++k)
      if (GameObject* b = s.find("CallPocket" + std::to_string(k), true)) {
        Vector3 p = b->position();
        // Scales x towards 0 and y towards the line at -0.69: a pocket at (4, 1.31) gives (3.94,
        // 1.25).
        bot->pockets.push_back({p.x * 0.985f, -0.69f + (p.y + 0.69f) * 0.97f, -0.24f});
      }
    setUpTableBot(s, *bot, t);
  }
}

}  // namespace

static void openOfflineTable(Engine& e);

TableSettings& tableSettings() {
  static TableSettings settings;
  return settings;
}

void startOfflineFrame(Engine& e) {
  // The settings outlive a frame, so a level left from an earlier computer frame would bring its
  // bot back.
  tableSettings().computer.reset();
  openOfflineTable(e);
}

void startComputerFrame(Engine& e, BotLevel level) {
  tableSettings().computer = level;
  openOfflineTable(e);
}

static void openOfflineTable(Engine& e) {
  GameSession& g = session();
  // The reset comes first so that it can't undo the fields set below.
  resetAllData(g);
  g.match.offlineMode = true;
  g.match.roomOwner = true;
  g.match.tableNumber = 0;
  e.loadScene("GameScene");
}

void defineScenes(Engine& e) {
  e.defineScene("LoginSplash", [](Scene& s) {
    buildLoginSplash(s);
    config::addRemoteSettings(s);
  });
  e.defineScene("Menu", [](Scene& s) {
    buildMenuScene(s);
    config::addPromotionPanel(s);
  });
  e.defineScene("GameScene", gameScene);
  menu::defineShopPreviews(e);
  menu::defineFriendsPreviews(e);
  defineMenuPreviews(e);
  e.defineScene("WinnerScene", [](Scene& s) { buildWinnerScene(s); });
  defineWinnerPreviews(e);
  defineMatchUpPreviews(e);
}

}  // namespace rl::scenes
