#include "scenes/Scenes.h"

#include "accounts/PlayFabManager.h"
#include "config/ConfigScenes.h"
#include "menu/FreeCoinsScreen.h"
#include "menu/ShopScreen.h"
#include "scenes/FriendScenes.h"
#include "scenes/LoginSplashScene.h"
#include "scenes/MenuTables.h"
#include "scenes/WinnerSceneBuilder.h"
#include "scenes/SceneKit.h"
#include "scenes/TableLayout.h"
#include "state/GameManager.h"
#include "table/TableArt.h"
#include "table/CueController.h"
#include "table/TableBot.h"

namespace rl::scenes {

using namespace rl::engine;

namespace {

const Color kNight = Color::rgb255(14, 24, 40);

struct Link {
  std::string caption;
  std::function<void(Engine&)> action;
};
Link go(std::string caption, std::string scene) {
  return {std::move(caption), [scene](Engine& e) { e.loadScene(scene); }};
}

// A screen that only names itself and links to the scenes next to it.
void placeholder(Scene& s, const std::string& title, const std::string& subtitle, std::vector<Link> links) {
  addCameras(s, {0, 0, -10}, kNight);
  addBackdrop(s, Color::rgb255(24, 44, 78), kNight);
  addLabel(s, "Title", title, {0, 1.6f, 0}, 0.9f, true);
  addLabel(s, "Subtitle", subtitle, {0, 0.85f, 0}, 0.32f)->color = Color::rgb255(180, 200, 230);
  float y = -0.2f;
  for (auto& link : links) {
    Engine* e = &s.engine();
    auto action = link.action;
    addButton(s, link.caption + "Button", link.caption, {0, y, 0}, {3.2f, 0.8f}, [e, action] { action(*e); });
    y -= 1.0f;
  }
}

// The signed-in player's picture once its download has arrived.
class OwnAvatar : public Component {
 public:
  void update() override {
    auto* img = gameObject().getComponent<Image>();
    if (img && GameManager::Instance().avatarMy && img->texture != GameManager::Instance().avatarMy)
      img->texture = GameManager::Instance().avatarMy;
  }
};

// Until the menu of its own: who is signed in, the coins, and the way out to another account.
void menuScene(Scene& s) {
  placeholder(s, "Menu", "Choose a table",
              {{"Play Offline", startOfflineFrame}, {"Play the Computer", showComputerLevelChoice}, go("Results", "WinnerScene"),
               {"Switch User", [](Engine&) { switchUserFromMenu(); }}});
  addComputerLevelChoice(s, {0, -1.2f, 0}, {3.2f, 0.8f});
  GameManager& g = GameManager::Instance();
  Text* name = addLabel(s, "PlayerName", g.nameMy, {-0.1f, 2.85f, 0}, 0.34f, true);
  name->align = Text::Align::Left;
  Image* avatar = addImage(s, "PlayerAvatar", nullptr, kUiLayer, {-0.55f, 2.6f, 0}, {0.8f, 0.8f}, 20,
                           cachedArt("avatarPlaceholder", 128, 1, 0, [] { return art::avatarPlaceholder(128, 1); }));
  avatar->gameObject().addComponent<OwnAvatar>();
  GameObject* coins = s.create("CoinsText");
  coins->layer = kUiLayer;
  coins->localPosition = {0.25f, 2.35f, 0};
  auto* text = coins->addComponent<Text>();
  text->fontSize = 0.34f;
  text->bold = true;
  text->sortingOrder = 20;
  text->color = Color::rgb255(255, 214, 102);
  text->align = Text::Align::Left;
  addImage(s, "CoinIcon", nullptr, kUiLayer, {0.05f, 2.35f, 0}, {0.32f, 0.32f}, 20,
           cachedArt("coinIcon", 64, 0, 0, [] { return art::coinIcon(64); }));
  g.coinsTextMenu = coins;
  if (auto* p = g.playfabManager.get()) p->updateCoinsTextMenu();
  else text->text = "0";
  Scene* sp = &s;
  addButton(s, "ShopButton", "Shop", {-3.25f, -0.2f, 0}, {2.4f, 0.8f}, [sp] { menu::openShop(*sp); });
  addButton(s, "FreeCoinsButton", "Free Coins", {3.25f, -0.2f, 0}, {2.4f, 0.8f}, [sp] { menu::openFreeCoins(*sp); });
  menu::addAdverts(s);
  addTableSelection(s);
  addInvitationDialog(s);
}

void gameScene(Scene& s) {
  TableSettings& t = tableSettings();
  GameSceneOptions options = t.table;
  PlayFabManager* account = GameManager::Instance().playfabManager.get();
  if (!options.channel && account && !GameManager::Instance().offlineMode) options.channel = &account->matchChannel();
  buildGameScene(s, options);
  Engine* e = &s.engine();
  float halfW = kUiHalfHeight * (e->screenHeight() > 0 ? static_cast<float>(e->screenWidth()) / e->screenHeight() : 16.0f / 9);
  // In the top bar's corner: below it, it would cover a corner pocket and its call button.
  Button* menu = addButton(s, "MenuButton", "Menu", {-halfW + layout::kMenuX, layout::kTopBarY, 0}, {0.8f, 0.42f}, [e] {
    GameManager& g = GameManager::Instance();
    // Leaving an online frame leaves its room: the opponent wins.
    if (PlayFabManager* p = g.playfabManager.get(); p && !g.offlineMode) {
      p->LeaveGame();
      return;
    }
    g.roomOwner = false;
    g.resetAllData();
    e->loadScene("Menu");
  });
  menu->gameObject().getComponent<Image>()->sortingOrder = 44;  // over the top bar
  menu->gameObject().getComponentInChildren<Text>()->sortingOrder = 45;
  addTableChat(s, {-halfW + layout::kMenuX, layout::kTopBarY - 0.5f, 0}, halfW);
  if (account && !GameManager::Instance().offlineMode)
    addTableFriendMenu(s, {-halfW + layout::kMenuX, -kUiHalfHeight + 0.3f, 0});  // below the power bar
  ++t.table.rackSeed;  // the next frame racks differently
  if (t.bots || t.computer) {
    auto* bot = s.create("Bot")->addComponent<TableBot>();
    bot->report = t.botReport;
    // The pockets' aim points: the capture circles, pulled a little towards the table.
    for (int k = 1; k <= 6; ++k)
      if (GameObject* b = s.find("CallPocket" + std::to_string(k), true)) {
        Vector3 p = b->position();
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
  tableSettings().computer.reset();
  openOfflineTable(e);
}

void startComputerFrame(Engine& e, BotLevel level) {
  tableSettings().computer = level;
  openOfflineTable(e);
}

static void openOfflineTable(Engine& e) {
  GameManager& g = GameManager::Instance();
  g.resetAllData();
  g.offlineMode = true;
  g.roomOwner = true;
  g.tableNumber = 0;
  e.loadScene("GameScene");
}

void defineScenes(Engine& e) {
  e.defineScene("LoginSplash", [](Scene& s) {
    buildLoginSplash(s);
    config::addRemoteSettings(s);
  });
  e.defineScene("Menu", [](Scene& s) {
    menuScene(s);
    config::addPromotionPanel(s);
  });
  e.defineScene("GameScene", gameScene);
  menu::defineShopPreviews(e);
  e.defineScene("WinnerScene", [](Scene& s) { buildWinnerScene(s); });
}

}  // namespace rl::scenes
