// The menu scene: a top bar with the player's tile, the shop and free coins; the main menu
// (title, the four ways to play, quick game); the table selection; the name-change and message
// dialogs. Laid out from the screen's width, so 4:3 tablets and 21:9 phones both fit.
#include "scenes/MenuScene.h"

#include "friends/FriendPictures.h"
#include "friends/FriendsMenu.h"
#include "friends/FriendsScreenBuilder.h"

#include <algorithm>
#include <cmath>

#include "accounts/AccountRules.h"
#include "accounts/AccountSession.h"
#include "accounts/AccountsEnvironment.h"
#include "accounts/PlayerRecord.h"
#include "catalogue/TableCatalogue.h"
#include "friends/FriendsMenu.h"
#include "friends/FriendsScreenBuilder.h"
#include "platform/engine/Engine.h"
#include "platform/engine/TextureCache.h"
#include "scenes/FriendScenes.h"
#include "scenes/InitMenuScript.h"
#include "scenes/MatchUpScreen.h"
#include "scenes/MenuTables.h"
#include "scenes/Scenes.h"
#include "shop/AdvertController.h"
#include "shop/FreeCoinsScreen.h"
#include "shop/ShopScreen.h"
#include "state/CoinText.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"
#include "table/BotLevels.h"
#include "table/TableArt.h"
#include "table/art/BallRenderer.h"
#include "ui/MenuKit.h"
#include "ui/SceneKit.h"
#include "ui/UiArt.h"

namespace rl {

using namespace rl::engine;

namespace {

GameSession& gm() { return session(); }
void setShown(const ScreenObject& o, bool on) {
  if (o) o->setActive(on);
}

}  // namespace

void InitMenuScript::awake() {
  GameSession& g = gm();
  SceneObjects& objects = sceneObjects();
  objects.dialog = dialog;
  objects.dialogText = dialogText;
  objects.tablesCanvas = tablesCanvas;
  objects.coinsTextMenu = coinsText;
  if (coinsTextShop) objects.coinsTextShop = coinsTextShop;
  sceneRef<InitMenuScript>() = this;
  // The rest of the start at once, so the first frame already shows the player.
  if (auto* t = videoRewardText.get()) t->text = "+" + std::to_string(StaticStrings::rewardForVideoAd);
  showName(g.profile.nameMy);
  showAvatar();
  if (auto* p = sessionRef<AccountSession>(g).get()) {
    p->updateCoinsTextMenu();
    p->updateCoinsTextShop();
  } else if (coinsText) {
    if (auto* t = coinsText->getComponent<Text>()) t->text = accounts::coinLabelText(g.profile.coinsCount);
  }
}

void InitMenuScript::update() {
  // The picture's download may land after the menu has started.
  GameSession& g = gm();
  showAvatar();
  if (auto* t = playerName.get(); t && t->text != g.profile.nameMy) showName(g.profile.nameMy);
}

// The downloaded picture is square; the tile shows it round inside its ring.
void InitMenuScript::showAvatar() {
  Image* a = playerAvatar.get();
  const TexturePtr& source = gm().profile.avatarMy;
  if (!a || !source || source == avatarSource_) return;
  avatarSource_ = source;
  a->texture = menu::roundFriendPicture(*source, 128);
}

void InitMenuScript::showName(const std::string& name) {
  Text* t = playerName.get();
  if (!t) return;
  t->text = name;
  // A long name gets a smaller type rather than running past the tile (bold glyphs are about 0.62 of the height wide).
  const float chars = static_cast<float>(std::max<std::size_t>(1, accounts::utf8Length(name)));
  // With the 2.9 that topBar() sets as nameWidth, 0.3 holds up to 15 characters (2.9 / 0.186 =
  // 15.6); a name of 20 gets 2.9 / 12.4, about 0.23. Counting at least one character keeps an
  // empty name from dividing by zero.
  t->fontSize = std::min(0.3f, nameWidth / (0.62f * chars));
}

void InitMenuScript::showSelectTableScene(bool challengeFriend) {
  if (!challengeFriend) gm().match.inviteFriendActivated = false;
  setShown(menuCanvas, false);
  setShown(gameTitle, false);
  setShown(tablesCanvas, true);
}

void InitMenuScript::backToMenuFromTableSelect() {
  setShown(tablesCanvas, false);
  setShown(menuCanvas, true);
  setShown(gameTitle, true);
}

void InitMenuScript::startQuickGame() {
  const TableEntry* t = findTable(gm().match.tableNumber);
  if (!t || t->number == 0) t = findTable(1);
  if (t) scenes::selectTable(t->number, t->fee);
}

void InitMenuScript::startQuickGameTableNumer(int tableNumer, int fee) {
  GameSession& g = gm();
  g.match.payoutCoins = fee;
  g.match.tableNumber = tableNumer;
  startQuickGame();
}

void InitMenuScript::playOffline() { scenes::startOfflineFrame(engine()); }

void InitMenuScript::showChangeDialog() {
  if (auto* f = inputNewName.get()) f->setText(gm().profile.nameMy);
  if (auto* t = tooShortText.get()) t->gameObject().setActive(false);
  setShown(changeDialog, true);
}

void InitMenuScript::hideChangeDialog() { setShown(changeDialog, false); }

void InitMenuScript::changeUserName() {
  const std::string name = accounts::trimBlanks(inputNewName ? inputNewName->text : std::string());
  const accounts::NameCheck check = accounts::checkPlayerName(name);
  if (check != accounts::NameCheck::Ok) {
    if (auto* t = tooShortText.get()) {
      t->text = accounts::nameCheckText(check);
      t->gameObject().setActive(true);
    }
    return;
  }
  AccountSession* p = sessionRef<AccountSession>(gm()).get();
  hideChangeDialog();
  if (!p) {
    accounts::log("Title Display name updated error: not signed in");
    return;
  }
  Ref<InitMenuScript> self(this);
  p->changePlayerName(name, [self](bool saved) {
    if (InitMenuScript* m = self.get(); m && saved) m->showName(gm().profile.nameMy);
  });
}

void InitMenuScript::switchUser() { switchUserFromMenu(); }

void InitMenuScript::ShowRewardedAd() { menu::ShowRewardedAd(); }

void InitMenuScript::showAdStore() { menu::showAdStore(); }

namespace scenes {

namespace {

using namespace menukit;

const Color kNight = Color::rgb255(14, 24, 40);
// Drawing orders: the menu's own layers, under the shop's, free coins' and friends' screens (60
// and up); the dialogs over all of them, since those screens raise messages too.
constexpr int kCard = 12, kOnCard = 14, kText = 20, kDialog = 100;

TexturePtr coin(int px) {
  return cachedArt("coinIcon", px, 0, 0, [px] { return art::coinIcon(px); });
}

// A table seen from above, as a small picture: wooden rails, its cloth, six pockets and a rack.
TexturePtr tableThumbnail(int w, int h, Color clothColor) {
  return cachedTexture(
      "menuTable:" + std::to_string(w) + "x" + std::to_string(h) + ":" + std::to_string(clothColor.r) + "," +
          std::to_string(clothColor.g) + "," + std::to_string(clothColor.b),
      [&] {
        auto t = std::make_shared<Texture>(w, h);
        const TexturePtr cloth = art::cloth(w, h, clothColor), wood = art::wood(w, h);
        const float rail = h * 0.11f, round = h * 0.1f;
        const float pocketR = h * 0.075f;
        const float ix0 = rail, iy0 = rail, ix1 = w - rail, iy1 = h - rail;
        const float pockets[6][2] = {{ix0, iy0}, {w * 0.5f, iy0 - rail * 0.15f}, {ix1, iy0},
                                     {ix0, iy1}, {w * 0.5f, iy1 + rail * 0.15f}, {ix1, iy1}};
        // A small rack at the foot spot, the cue ball at the head.
        struct Ball {
          float x, y;
          int n;
        };
        std::vector<Ball> balls;
        const float br = h * 0.045f, foot = w * 0.68f, mid = h * 0.5f;
        int n = 1;
        const int order[15] = {1, 9, 2, 10, 8, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};
        for (int row = 0; row < 5; ++row)
          for (int k = 0; k <= row; ++k)
            balls.push_back({foot + row * br * 1.75f, mid + (k - row * 0.5f) * br * 2.02f, order[n++ - 1]});
        balls.push_back({w * 0.27f, mid, 0});
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            // Outside the rounded outline: clear.
            const float qx = std::max(std::abs(fx - w * 0.5f) - (w * 0.5f - round), 0.0f);
            const float qy = std::max(std::abs(fy - h * 0.5f) - (h * 0.5f - round), 0.0f);
            const float d = std::hypot(qx, qy) - round;
            if (d > 0.5f) {
              t->set(x, y, Color::clear());
              continue;
            }
            Color c = fx > ix0 && fx < ix1 && fy > iy0 && fy < iy1 ? Texture::unpack(cloth->at(x, y))
                                                                   : Texture::unpack(wood->at(x, y));
            for (const auto& p : pockets)
              if (std::hypot(fx - p[0], fy - p[1]) < pocketR) c = Color::rgb255(8, 8, 8);
            for (const Ball& b : balls) {
              const float r = std::hypot(fx - b.x, fy - b.y);
              if (r >= br) continue;
              Color bc = b.n == 0 ? Color::rgb255(245, 245, 240) : art::ballColor(b.n);
              if (b.n > 8 && std::abs(fy - b.y) > br * 0.45f) bc = Color::rgb255(245, 245, 240);
              const float shade = 1.1f - 0.45f * (r / br) - 0.15f * ((fx - b.x) + (fy - b.y)) / br;
              c = {bc.r * shade, bc.g * shade, bc.b * shade, 1};
            }
            c.a *= std::clamp(0.5f - d, 0.0f, 1.0f);
            t->set(x, y, c);
          }
        t->touch();
        return t;
      });
}

// The fee in red while the player cannot pay it (the button still answers, with the dialog).
class FeeLabel : public Component {
 public:
  int fee = 0;
  void update() override {
    if (auto* t = gameObject().getComponent<Text>())
      t->color = gm().profile.coinsCount >= fee ? kGold : Color::rgb255(255, 120, 110);
  }
};

// The friends list: fetched once per menu, statuses refreshed on later openings.
void openFriends(Scene& s) {
  (void)s;
  if (AccountSession* p = sessionRef<AccountSession>(gm()).get())
    p->GetAccountFriends();
  else
    menu::openFriendsScreen();
}

// Half the visible area in world units, measured from the centre. The height is fixed, so the
// screen's shape changes halfW alone.
struct Frame {
  float halfW;
  float halfH = kUiHalfHeight;
};

void topBar(Scene& s, InitMenuScript* m, const Frame& f) {
  GameObject* bar = node(s, "TopBar", nullptr, {0, f.halfH - 0.55f, 0});
  addImage(s, "TopBarBack", bar, kUiLayer, {0, 0.05f, 0}, {f.halfW * 2 + 1, 1.1f}, 4, nullptr,
           Color::rgb255(6, 12, 24, 150));
  // The player's tile: picture, name with its edit button, coins.
  const float tileW = 4.1f;
  const float tileX = -f.halfW + 0.2f + tileW * 0.5f;
  Image* tile = panel(s, "PlayerTile", bar, {tileX, 0, 0}, {tileW, 0.92f}, 6, Color::rgb255(44, 70, 118),
                      Color::rgb255(24, 40, 72), 0.46f);
  GameObject* t = &tile->gameObject();
  addImage(s, "PlayerAvatarRing", t, kUiLayer, {-tileW * 0.5f + 0.46f, 0, 0}, {0.84f, 0.84f}, 7, art::disc(96),
           Color::rgb255(255, 214, 102));
  m->playerAvatar = addImage(s, "PlayerAvatar", t, kUiLayer, {-tileW * 0.5f + 0.46f, 0, 0}, {0.76f, 0.76f}, 8,
                             cachedArt("avatarPlaceholder", 128, 1, 0, [] { return art::avatarPlaceholder(128, 1); }));
  const float textX = -tileW * 0.5f + 0.98f;
  m->playerName = text(s, "PlayerName", t, gm().profile.nameMy, {textX, 0.17f, 0}, 0.3f, true, Color::white(), kText,
                       Text::Align::Left);
  m->nameWidth = tileW - 1.1f - 0.1f;
  addImage(s, "CoinIcon", t, kUiLayer, {textX + 0.13f, -0.2f, 0}, {0.28f, 0.28f}, 9, coin(64));
  Text* coins = text(s, "CoinsText", t, "0", {textX + 0.34f, -0.2f, 0}, 0.27f, true, kGold, kText, Text::Align::Left);
  m->coinsText = &coins->gameObject();
  pill(
      s, "ChangeNameButton", t, "Edit", {tileW * 0.5f - 0.5f, -0.2f, 0}, {0.74f, 0.32f}, kBlue, 9,
      [m] { m->showChangeDialog(); }, 0.6f);

  // Right: the shop and free coins.
  Scene* sp = &s;
  const float fcW = 2.3f, shopW = 1.5f;
  const float fcX = f.halfW - 0.2f - fcW * 0.5f;
  Button* fc = pill(
      s, "FreeCoinsButton", bar, "Free Coins", {fcX - 0.25f, 0, 0}, {fcW, 0.72f}, kGreen, 8,
      [sp] { menu::openFreeCoins(*sp); }, 0.36f);
  fc->gameObject().findChild("Text")->localPosition = {-0.25f, -0.015f, 0};
  GameObject* badge = &panel(s, "VideoRewardBadge", &fc->gameObject(), {fcW * 0.5f - 0.05f, 0.22f, 0}, {0.78f, 0.38f},
                             10, Color::rgb255(255, 90, 80), Color::rgb255(200, 40, 40), 0.19f)
                           ->gameObject();
  m->videoRewardText = text(s, "VideoRewardText", badge, "", {0, -0.01f, 0}, 0.24f, true, Color::white(), kText + 2);
  pill(
      s, "ShopButton", bar, "Shop", {fcX - fcW * 0.5f - 0.45f - shopW * 0.5f, 0, 0}, {shopW, 0.72f}, kOrange, 8,
      [sp] { menu::openShop(*sp); }, 0.4f);
}

// One of the four ways to play: a card with a picture, a title, a line under it and a button.
GameObject* modeCard(Scene& s, GameObject* parent, const std::string& id, const std::string& title,
                     const std::string& line, Vector3 at, Vector2 size) {
  Image* card =
      panel(s, id + "Card", parent, at, size, kCard, Color::rgb255(48, 78, 132), Color::rgb255(26, 42, 78), 0.28f);
  GameObject* c = &card->gameObject();
  panel(s, id + "CardGlow", c, {0, size.y * 0.5f - 0.03f, 0}, {size.x - 0.3f, 0.05f}, kCard + 1,
        Color::rgb255(150, 190, 255, 160), Color::rgb255(150, 190, 255, 40), 0.02f);
  text(s, id + "Title", c, title, {0, -0.28f, 0}, std::min(0.28f, size.x * 0.12f), true, Color::white());
  text(s, id + "Line", c, line, {0, -0.62f, 0}, std::min(0.18f, size.x * 0.078f), false, kSoft);
  return c;
}

void mainMenu(Scene& s, InitMenuScript* m, const Frame& f) {
  GameObject* title = node(s, "GameTitle", nullptr, {0, 2.02f, 0});
  text(s, "TitleShadow", title, "RACKLINE", {0.045f, -0.045f, 0}, 0.72f, true, Color::rgb255(0, 0, 0, 120), kText - 1);
  text(s, "TitleText", title, "RACKLINE", {0, 0, 0}, 0.72f, true, kGold);
  text(s, "TitleLine", title, "EIGHT-BALL POOL", {0, -0.47f, 0}, 0.2f, true, kSoft);
  m->gameTitle = title;

  GameObject* menu = node(s, "MenuCanvas", nullptr, {0, 0, 0});
  m->menuCanvas = menu;
  const float gap = 0.28f;
  const float cardW = std::min(2.75f, (f.halfW * 2 - 0.5f - 3 * gap) / 4), cardH = 2.75f;
  const float y = -0.03f;
  auto cardX = [&](int k) { return (static_cast<float>(k) - 1.5f) * (cardW + gap); };
  const Vector2 pic{cardW - 0.5f, 1.05f};
  const float picY = 0.58f, buttonY = -cardH * 0.5f + 0.36f;
  const Vector2 button{cardW - 0.5f, 0.46f};
  Scene* sp = &s;
  Engine* e = &s.engine();

  GameObject* online =
      modeCard(s, menu, "Online", "Play Online", "Win twice the entry", {cardX(0), y, 0}, {cardW, cardH});
  addImage(s, "OnlinePicture", online, kUiLayer, {0, picY, 0}, {pic.y * 1.85f, pic.y}, kOnCard,
           tableThumbnail(370, 200, Color::rgb255(22, 110, 62)));
  pill(s, "Play OnlineButton", online, "Play", {0, buttonY, 0}, button, kGreen, kOnCard + 1,
       [m] { m->showSelectTableScene(false); });

  GameObject* friends =
      modeCard(s, menu, "Friends", "With Friends", "Challenge a friend", {cardX(1), y, 0}, {cardW, cardH});
  addImage(s, "FriendsPictureA", friends, kUiLayer, {-0.32f, picY, 0}, {0.9f, 0.9f}, kOnCard,
           cachedArt("avatarPlaceholder", 128, 2, 0, [] { return art::avatarPlaceholder(128, 2); }));
  addImage(s, "FriendsPictureB", friends, kUiLayer, {0.32f, picY, 0}, {0.9f, 0.9f}, kOnCard + 1,
           cachedArt("avatarPlaceholder", 128, 1, 0, [] { return art::avatarPlaceholder(128, 1); }));
  pill(s, "FriendsButton", friends, "Friends", {0, buttonY, 0}, button, kBlue, kOnCard + 1, [sp] { openFriends(*sp); });

  GameObject* offline =
      modeCard(s, menu, "Offline", "Pass & Play", "Two players, one device", {cardX(2), y, 0}, {cardW, cardH});
  addImage(s, "OfflinePictureA", offline, kUiLayer, {-0.3f, picY, 0}, {0.78f, 0.78f}, kOnCard,
           cachedArt("ballIcon", 96, 1, 0, [] { return art::ballIcon(96, 1); }));
  addImage(s, "OfflinePictureB", offline, kUiLayer, {0.3f, picY, 0}, {0.78f, 0.78f}, kOnCard,
           cachedArt("ballIcon", 96, 11, 0, [] { return art::ballIcon(96, 11); }));
  pill(s, "Play OfflineButton", offline, "Play", {0, buttonY, 0}, button, kOrange, kOnCard + 1,
       [m] { m->playOffline(); });

  GameObject* computer = modeCard(s, menu, "Computer", "Vs Computer", "Three levels", {cardX(3), y, 0}, {cardW, cardH});
  Image* computerPicture = addImage(s, "ComputerPicture", computer, kUiLayer, {0, picY, 0}, {0.98f, 0.98f}, kOnCard,
                                    cachedArt("ballIcon", 128, 8, 0, [] { return art::ballIcon(128, 8); }));
  // The three levels take the picture's place, one above the other.
  GameObject* levels = node(s, "ComputerLevels", computer, {0, 0, 0});
  int k = 0;
  for (BotLevel level : {BotLevel::Easy, BotLevel::Medium, BotLevel::Hard}) {
    const std::string name = levelName(level);
    pill(
        s, name + "Button", levels, name, {0, picY + 0.42f - 0.42f * static_cast<float>(k++), 0}, {cardW - 0.6f, 0.36f},
        kOrange, kOnCard + 1, [e, level] { startComputerFrame(*e, level); }, 0.5f);
  }
  levels->setActive(false);
  Ref<Image> pictureRef(computerPicture);
  pill(
      s, "Play the ComputerButton", computer, "Choose Level", {0, buttonY, 0}, button, kOrange, kOnCard + 1,
      [e, pictureRef] {
        if (Image* p = pictureRef.get()) p->gameObject().setActive(false);
        showComputerLevelChoice(*e);
      },
      std::min(0.44f, cardW * 0.17f));

  Button* quick = pill(
      s, "QuickGameButton", menu, "Quick Game", {0, -2.12f, 0}, {3.6f, 0.74f}, kGreen, kOnCard,
      [m] { m->startQuickGame(); }, 0.42f);
  (void)quick;
  pill(
      s, "Switch UserButton", menu, "Switch User", {-f.halfW + 1.1f, -f.halfH + 0.42f, 0}, {1.8f, 0.46f}, kGrey,
      kOnCard, [m] { m->switchUser(); }, 0.42f);
}

void tableSelection(Scene& s, InitMenuScript* m, const Frame& f) {
  GameObject* root = node(s, "TablesCanvas", nullptr, {0, 0, 0});
  m->tablesCanvas = root;
  text(s, "TablesTitle", root, "Choose a Table", {0, 2.08f, 0}, 0.38f, true, Color::white());
  pill(
      s, "BackButton", root, "Back", {-f.halfW + 0.85f, 2.08f, 0}, {1.3f, 0.5f}, kGrey, kOnCard,
      [m] { m->backToMenuFromTableSelect(); }, 0.46f);

  std::vector<const TableEntry*> online;
  for (const TableEntry& t : tableCatalogue())
    if (t.number != 0) online.push_back(&t);
  const int cols = 4;
  const float gapX = 0.24f, gapY = 0.22f;
  const float cardW = std::min(2.7f, (f.halfW * 2 - 0.5f - (cols - 1) * gapX) / cols), cardH = 2.3f;
  const float top = 1.72f;
  for (std::size_t k = 0; k < online.size(); ++k) {
    const TableEntry& t = *online[k];
    const int col = static_cast<int>(k % cols), row = static_cast<int>(k / cols);
    const Vector3 at{(static_cast<float>(col) - (cols - 1) * 0.5f) * (cardW + gapX),
                     top - cardH * 0.5f - static_cast<float>(row) * (cardH + gapY), 0};
    const std::string id = std::to_string(t.number);
    const int number = t.number, fee = t.fee;
    // SelectedTabluButtonClicked: the card is the table's button, startGame its only listener.
    Image* card = panel(s, "Table" + id, root, at, {cardW, cardH}, kCard, Color::rgb255(48, 78, 132),
                        Color::rgb255(26, 42, 78), 0.24f);
    auto* b = card->gameObject().addComponent<Button>();
    b->removeAllListeners();
    b->addListener([number, fee] { selectTable(number, fee); });
    GameObject* c = &card->gameObject();
    const float picH = std::min(0.9f, (cardW - 0.3f) / 1.85f);
    addImage(s, "TablePicture" + id, c, kUiLayer, {0, cardH * 0.5f - 0.15f - picH * 0.5f, 0}, {picH * 1.85f, picH},
             kOnCard, tableThumbnail(370, 200, t.cloth));
    const float textTop = cardH * 0.5f - 0.25f - picH;
    text(s, "TableName" + id, c, t.name.empty() ? "Table " + id : t.name, {0, textTop - 0.1f, 0}, 0.24f, true,
         Color::white());
    text(s, "TableNumber" + id, c, "Table " + id, {0, textTop - 0.36f, 0}, 0.16f, false, kSoft);
    GameObject* fees = node(s, "TableFee" + id, c, {0, textTop - 0.64f, 0});
    addImage(s, "Coin", fees, kUiLayer, {-0.42f, 0, 0}, {0.28f, 0.28f}, kOnCard + 1, coin(64));
    Text* feeText = text(s, "TableFeeText" + id, fees, shortCoinText(fee), {-0.22f, 0, 0}, 0.27f, true, kGold, kText,
                         Text::Align::Left);
    feeText->gameObject().addComponent<FeeLabel>()->fee = fee;
    GameObject* prize = node(s, "TablePrize" + id, c, {0, textTop - 0.9f, 0});
    const Color green = Color::rgb255(140, 230, 140);
    text(s, "Win", prize, "Win", {-0.12f, 0, 0}, 0.18f, true, green, kText, Text::Align::Right);
    addImage(s, "Coin", prize, kUiLayer, {0.02f, 0, 0}, {0.18f, 0.18f}, kOnCard + 1, coin(48));
    text(s, "TablePrizeText" + id, prize, shortCoinText(2LL * fee), {0.15f, 0, 0}, 0.18f, true, green, kText,
         Text::Align::Left);
  }
  root->setActive(false);
}

// The dialog is a root of its own rather than part of a screen: awake() puts it and its Text in
// GameManager, where other code can reach them to fill and show it.
void messageDialog(Scene& s, InitMenuScript* m) {
  GameObject* dialog = node(s, "MessageDialog", nullptr, {0, 0, 0});
  GameObject* window = dialogWindow(s, dialog, {0, 0, 0}, {5.6f, 2.5f}, kDialog);
  // The first label of the dialog is its message.
  Text* message = text(s, "Text", window, "", {0, 0.42f, 0}, 0.36f, true, Color::white(), kDialog + 3);
  message->wrapWidth = 5.0f;
  pill(s, "DialogOkButton", window, "OK", {0, -0.62f, 0}, {1.8f, 0.58f}, kOrange, kDialog + 3,
       [dialog] { dialog->setActive(false); });
  dialog->setActive(false);
  m->dialog = dialog;
  m->dialogText = message;
}

InputField* nameField(Scene& s, GameObject* parent, Vector3 at, float width, int order) {
  const Vector2 size{width, 0.66f};
  Image* frame = panel(s, "InputNewName", parent, at, {size.x + 0.06f, size.y + 0.06f}, order,
                       Color::rgb255(255, 210, 120), Color::rgb255(230, 170, 80), 0.16f);
  GameObject* g = &frame->gameObject();
  g->hitArea = HitArea::rect(size.x, size.y);
  panel(s, "Fill", g, {}, size, order + 1, Color::rgb255(16, 24, 40), Color::rgb255(26, 36, 58), 0.14f);
  Text* t = text(s, "Text", g, "", {-size.x * 0.5f + 0.2f, -0.01f, 0}, 0.32f, false, Color::white(), order + 2,
                 Text::Align::Left);
  Text* hint = text(s, "Placeholder", g, "Your name", {-size.x * 0.5f + 0.2f, -0.01f, 0}, 0.3f, false,
                    Color::rgb255(120, 134, 156), order + 2, Text::Align::Left);
  auto* f = g->addComponent<InputField>();
  f->textComponent = t;
  f->placeholder = hint;
  // The same constant the dialog's explanation prints, so the words and the field can't disagree.
  f->characterLimit = static_cast<int>(accounts::kMaxPlayerNameLength);
  return f;
}

void changeNameDialog(Scene& s, InitMenuScript* m) {
  GameObject* dialog = node(s, "ChangeDialog", nullptr, {0, 0, 0});
  GameObject* window = dialogWindow(s, dialog, {0, 0.3f, 0}, {6.4f, 3.7f}, kDialog);
  text(s, "ChangeDialogTitle", window, "Change Name", {0, 1.65f, 0}, 0.4f, true, Color::white(), kDialog + 3);
  text(s, "ChangeDialogLine", window,
       "Up to " + std::to_string(accounts::kMaxPlayerNameLength) + " characters, shown to your opponents",
       {0, 1.15f, 0}, 0.2f, false, kSoft, kDialog + 3);
  m->inputNewName = nameField(s, window, {0, 0.45f, 0}, 5.2f, kDialog + 3);
  // These words are a starting value; changeUserName() replaces them with the reason before
  // showing the label.
  Text* error = text(s, "TooShortText", window, "Name is too short", {0, -0.2f, 0}, 0.22f, true,
                     Color::rgb255(255, 130, 120), kDialog + 3);
  error->gameObject().setActive(false);
  m->tooShortText = error;
  pill(s, "ChangeNameCancel", window, "Cancel", {-1.3f, -0.95f, 0}, {2.2f, 0.6f}, kGrey, kDialog + 3,
       [m] { m->hideChangeDialog(); });
  pill(s, "ChangeNameSave", window, "Save", {1.3f, -0.95f, 0}, {2.2f, 0.6f}, kGreen, kDialog + 3,
       [m] { m->changeUserName(); });
  dialog->setActive(false);
  m->changeDialog = dialog;
}

}  // namespace

void buildMenuScene(Scene& s) {
  addCameras(s, {0, 0, -10}, kNight);
  addBackdrop(s, Color::rgb255(26, 48, 86), kNight);
  // A soft spotlight behind the title and the cards.
  addImage(s, "Spotlight", nullptr, kUiLayer, {0, 0.9f, 0}, {13.0f, 7.0f}, 1, art::disc(256),
           Color::rgb255(70, 110, 170, 45));
  Engine& e = s.engine();
  Frame f{kUiHalfHeight * (e.screenHeight() > 0 ? static_cast<float>(e.screenWidth()) / e.screenHeight() : 16.0f / 9)};
  GameObject* root = s.create("InitMenuScript");
  auto* m = root->addComponent<InitMenuScript>();
  topBar(s, m, f);
  mainMenu(s, m, f);
  tableSelection(s, m, f);
  messageDialog(s, m);
  changeNameDialog(s, m);
  addInvitationDialog(s);
  if (FriendsMenu* friends = menu::addFriendsScreen(s)) {
    friends->mainMenu = m->menuCanvas;
    friends->hooks.openTableSelection = [m] { m->showSelectTableScene(true); };
  }
  menu::addAdverts(s);
  buildMatchUpScreen(s);
}

void defineMenuPreviews(Engine& e) {
  // The menu as a signed-in player sees it, without the services: for screenshots.
  auto player = [] {
    GameSession& g = gm();
    g.profile.nameMy = "Marlowe";
    g.profile.coinsCount = 1850;
  };
  e.defineScene("MenuPreview", [player](Scene& s) {
    player();
    buildMenuScene(s);
  });
  e.defineScene("TablesPreview", [player](Scene& s) {
    player();
    buildMenuScene(s);
    if (GameObject* o = s.find("InitMenuScript", true)) o->getComponent<InitMenuScript>()->showSelectTableScene(false);
  });
  e.defineScene("ChangeNamePreview", [player](Scene& s) {
    player();
    buildMenuScene(s);
    auto* m = s.find("InitMenuScript", true)->getComponent<InitMenuScript>();
    m->showChangeDialog();
    m->inputNewName->setText("Marlowe;");
    m->changeUserName();
  });
  // The shop over the menu, with a player part-way through it.
  for (auto [name, tab] :
       {std::pair{"MenuShopPreview", menu::ShopTab::Cues}, {"MenuChatShopPreview", menu::ShopTab::Chats}})
    e.defineScene(name, [player, tab = tab](Scene& s) {
      player();
      GameSession& g = gm();
      g.profile.coinsCount = 12345;
      g.profile.ownedCues = "'0';'2';'3'";
      g.profile.cueIndex = 3;
      g.profile.ownedChats = ";'1';'4'";
      buildMenuScene(s);
      menu::openShop(s, tab);
    });
  e.defineScene("MessageDialogPreview", [player](Scene& s) {
    player();
    buildMenuScene(s);
    auto* m = s.find("InitMenuScript", true)->getComponent<InitMenuScript>();
    m->showSelectTableScene(false);
    m->dialog->setActive(true);
    m->dialogText->text = "Not Enough Coins!";
  });
}

}  // namespace scenes
}  // namespace rl
