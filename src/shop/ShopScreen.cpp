/*
 * Builds the shop over the menu: a dimmed backdrop, two tab pages of cards, a coin label and a
 * message dialog, all under one "Shop" root. Both pages are built on opening and showTab only
 * switches which is active. The card builders attach a CueShopController or ChatShopController and
 * hand it the widgets it later changes. While the shop is open its dialog replaces the one
 * registered in sceneObjects; ShopRoot remembers the earlier one and puts it back when the root is
 * destroyed.
 */
#include "shop/ShopScreen.h"

#include "accounts/AccountSession.h"
#include "accounts/PlayerRecord.h"
#include "catalogue/ShopCatalogue.h"
#include "platform/engine/Camera.h"
#include "platform/engine/TextureCache.h"
#include "shop/FreeCoinsScreen.h"
#include "shop/ShopController.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"
#include "table/TableArt.h"
#include "table/art/CueStickArt.h"
#include "ui/MenuWidgets.h"
#include "ui/UiArt.h"

namespace rl::menu {

using namespace rl::engine;

namespace {

const Color kPanelTop = Color::rgb255(30, 52, 92), kPanelBottom = Color::rgb255(16, 28, 52);
const Color kCardTop = Color::rgb255(44, 70, 118), kCardBottom = Color::rgb255(30, 48, 84);
// The tint of a bar that isn't earned. The bar texture is almost white, so the controller can turn
// a bar green by changing the colour alone.
const Color kBarOff = Color::rgb255(70, 82, 104);
const Color kGold = Color::rgb255(255, 214, 102);

// Keeps the coin label and the message dialog registered while the shop is open.
class ShopRoot : public Component {
 public:
  // Filled in by openShop before it registers its own dialog.
  ScreenObject previousDialog;
  Ref<Text> previousDialogText;
  void onDestroy() override {
    // Runs however the root is destroyed, so sceneObjects isn't left pointing at the shop's
    // dialog.
    sceneObjects().dialog = previousDialog;
    sceneObjects().dialogText = previousDialogText;
  }
};

// The price text starts 0.17 to the right of the coin's centre: a badge at x -0.86 puts it at
// -0.69. The label is returned through out so a controller can rewrite it.
void coinBadge(Scene& s, GameObject* parent, const std::string& name, int price, Vector3 at, Text** out) {
  picture(s, name + "Coin", parent, at, {0.24f, 0.24f}, cachedTexture("coinIcon:48", [] { return art::coinIcon(48); }),
          3);
  *out = label(s, name, parent, shopPriceText(price), {at.x + 0.17f, at.y, 0}, 0.21f, true, kGold, Text::Align::Left);
}

// The controller's values and widget references are set here for its start(), which lights the
// bars and sets the price and button texts.
void cueCard(Scene& s, GameObject* panel, const CueItem& cue, int bars, Vector3 at) {
  const std::string id = std::to_string(cue.index);
  Image* card = picture(s, "CueCard" + id, panel, at, {2.2f, 2.85f}, rounded(220, 285, 18, kCardTop, kCardBottom), 1);
  GameObject* c = &card->gameObject();
  label(s, "CueName" + id, c, cue.name.empty() ? "Cue " + id : cue.name, {0, 1.15f, 0}, 0.24f, true);
  picture(s, "CuePicture" + id, c, {0, 0.78f, 0}, {2.0f, 0.16f},
          cachedTexture("cue:" + id + ":400x32", [&] { return art::cueTexture(cue.index, 400, 32); }), 3);
  auto* ctl = c->addComponent<CueShopController>();
  ctl->index = cue.index;
  ctl->additionalPower = cue.power;
  ctl->additionalAim = cue.aim;
  ctl->additionalTime = cue.time;
  ctl->price = cue.price;
  const char* names[3] = {"Power", "Aim", "Time"};
  // In the same order as names, so row r fills the indicators that its caption describes.
  std::vector<Ref<Image>>* rows[3] = {&ctl->forceIndicators, &ctl->aimIndicators, &ctl->timeIndicators};
  for (int r = 0; r < 3; ++r) {
    // The rows lie at 0.36, 0.06 and -0.24.
    const float y = 0.36f - 0.3f * static_cast<float>(r);
    label(s, std::string("Cue") + names[r] + id, c, names[r], {-0.98f, y, 0}, 0.17f, false,
          Color::rgb255(200, 214, 236), Text::Align::Left);
    // Keeps a row within 1.2 units whatever the catalogue's bar count: 5 bars get the full step of
    // 0.24, while 10 get 0.12 and are 0.07 wide after the gap. A count of 0 gives a step of 0.24
    // and no bars.
    const float step = std::min(0.24f, 1.2f / static_cast<float>(bars));
    for (int k = 0; k < bars; ++k)
      rows[r]->push_back(picture(s, std::string("Cue") + names[r] + "Bar" + id + "_" + std::to_string(k), c,
                                 {-0.17f + step * (static_cast<float>(k) + 0.5f), y, 0}, {step - 0.05f, 0.13f},
                                 rounded(24, 14, 4, Color::white(), Color::rgb255(220, 220, 220)), 3, kBarOff));
  }
  Text* price = nullptr;
  coinBadge(s, c, "CuePrice" + id, cue.price, {-0.86f, -0.62f, 0}, &price);
  ctl->priceText = price;
  // The handler is made before the button it belongs to, so the controller gets button and caption
  // afterwards.
  Ref<CueShopController> self(ctl);
  Made b = button(s, "CueButton" + id, c, "Buy", {0, -1.08f, 0}, {1.7f, 0.42f}, orangeButton({1.7f, 0.42f}), [self] {
    if (auto* p = self.get()) p->buyCue();
  });
  ctl->button = b.button;
  ctl->buttonText = b.text;
  // Kept ready for showOwned, and the same size as the orange picture it replaces.
  ctl->blueSprite = blueButton({1.7f, 0.42f});
}

void chatCard(Scene& s, GameObject* panel, int i, Vector3 at) {
  const std::string id = std::to_string(i);
  Image* card = picture(s, "ChatCard" + id, panel, at, {2.2f, 2.85f}, rounded(220, 285, 18, kCardTop, kCardBottom), 1);
  GameObject* c = &card->gameObject();
  auto* ctl = c->addComponent<ChatShopController>();
  ctl->chatName = label(s, "ChatName" + id, c, "", {0, 1.17f, 0}, 0.24f, true);
  // Makes the largest number of bubbles a pack can need; fillData hides those its phrases don't
  // use.
  for (std::size_t j = 0; j < ctl->bubbles.size(); ++j) {
    Image* bubble =
        picture(s, "ChatBubble" + id + "_" + std::to_string(j), c, {0, 0.86f - 0.265f * static_cast<float>(j), 0},
                {2.0f, 0.23f}, rounded(200, 25, 10, Color::rgb255(12, 18, 30, 200), Color::rgb255(8, 12, 22, 200)), 2);
    label(s, "ChatPhrase" + id + "_" + std::to_string(j), &bubble->gameObject(), "", {0, -0.005f, 0}, 0.135f);
    ctl->bubbles[j] = &bubble->gameObject();
  }
  Text* price = nullptr;
  // The 0 only creates the label; fillData writes the real price or clears it.
  coinBadge(s, c, "ChatPrice" + id, 0, {-0.86f, -0.8f, 0}, &price);
  ctl->priceText = price;
  Ref<ChatShopController> self(ctl);
  Made b = button(s, "ChatButton" + id, c, "Buy", {0, -1.12f, 0}, {1.7f, 0.4f}, orangeButton({1.7f, 0.4f}), [self] {
    if (auto* p = self.get()) p->buyChat();
  });
  ctl->button = b.button;
  ctl->buttonText = b.text;
  // Has to stay last: it writes to the name, price, bubbles and button assigned above.
  ctl->fillData(i);
}

// Four columns 2.3 apart, centred on the panel: k 0 to 3 run from x -3.45 to 3.45 in the upper
// row, and k 5 lands at -1.15 in the lower one. From k 8 on, places would repeat in the lower row.
Vector3 gridAt(std::size_t k) {
  const float x = -3.45f + 2.3f * static_cast<float>(k % 4);
  const float y = k < 4 ? 1.3f : -1.65f;
  return {x, y, 0};
}

void showTab(Scene& s, ShopTab tab) {
  // The search must also find inactive objects, as one of the two pages is always hidden.
  if (GameObject* cues = s.find("ShopCues", true)) cues->setActive(tab == ShopTab::Cues);
  if (GameObject* chats = s.find("ShopChats", true)) chats->setActive(tab == ShopTab::Chats);
  // White leaves the picture of the chosen tab as it is; grey darkens the other.
  auto tint = [&](const char* name, bool on) {
    if (GameObject* t = s.find(name, true))
      if (auto* img = t->getComponent<Image>()) img->color = on ? Color::white() : Color::rgb255(150, 150, 150);
  };
  tint("ShopCuesTab", tab == ShopTab::Cues);
  tint("ShopChatsTab", tab == ShopTab::Chats);
}

}  // namespace

void openShop(Scene& s, ShopTab tab) {
  // Opening an open shop only changes the tab, so the saved dialog isn't overwritten by the shop's
  // own.
  if (s.find("Shop", true)) {
    showTab(s, tab);
    return;
  }
  GameSession& g = session();
  SceneObjects& objects = sceneObjects();
  GameObject* root = node(s, "Shop", nullptr, {0, 0, 0});
  auto* keep = root->addComponent<ShopRoot>();
  // Must be read before the shop's dialog is registered further down, or closing would restore the
  // dialog being destroyed.
  keep->previousDialog = objects.dialog;
  keep->previousDialogText = objects.dialogText;

  // Dims and swallows touches meant for the menu below.
  Image* dim = picture(s, "ShopDim", root, {0, 0, 0}, {40, 8}, nullptr, 0, Color::rgb255(0, 0, 0, 170));
  dim->gameObject().hitArea = dim->asHitArea();
  picture(s, "ShopPanel", root, {0, 0, 0}, {9.5f, 7.1f}, rounded(475, 355, 26, kPanelTop, kPanelBottom), 0);

  Scene* sp = &s;
  button(s, "ShopCuesTab", root, "Cues", {-3.85f, 3.05f, 0}, {1.4f, 0.5f}, orangeButton({1.4f, 0.5f}),
         [sp] { showTab(*sp, ShopTab::Cues); });
  button(s, "ShopChatsTab", root, "Chats", {-2.35f, 3.05f, 0}, {1.4f, 0.5f}, orangeButton({1.4f, 0.5f}),
         [sp] { showTab(*sp, ShopTab::Chats); });
  label(s, "ShopTitle", root, "Shop", {0, 3.05f, 0}, 0.42f, true);
  picture(s, "ShopCoinIcon", root, {2.2f, 3.05f, 0}, {0.36f, 0.36f},
          cachedTexture("coinIcon:64", [] { return art::coinIcon(64); }), 3);
  Text* coins = label(s, "ShopCoinsText", root, accounts::coinLabelText(g.profile.coinsCount), {2.45f, 3.05f, 0}, 0.32f,
                      true, kGold, Text::Align::Left);
  // Registered so that code outside this screen can reach the label; here its text is set only
  // once, on opening.
  objects.coinsTextShop = &coins->gameObject();
  button(s, "ShopClose", root, "X", {4.35f, 3.05f, 0}, {0.5f, 0.5f}, orangeButton({0.5f, 0.5f}),
         [sp] { closeShop(*sp); });

  GameObject* cues = node(s, "ShopCues", root, {0, 0, 0});
  const CueCatalogue& cat = cueCatalogue();
  // Stops at 8, the number of places in gridAt; further catalogue entries get no card.
  for (std::size_t k = 0; k < cat.cues.size() && k < 8; ++k) cueCard(s, cues, cat.cues[k], cat.ratingBars, gridAt(k));
  GameObject* chats = node(s, "ShopChats", root, {0, 0, 0});
  for (std::size_t i = 0; i < StaticStrings::chatPackCount; ++i) chatCard(s, chats, static_cast<int>(i), gridAt(i));

  // The message dialog, above the shop.
  GameObject* dialog = node(s, "ShopDialog", root, {0, 0, 0});
  Image* ddim = picture(s, "ShopDialogDim", dialog, {0, 0, 0}, {40, 8}, nullptr, 10, Color::rgb255(0, 0, 0, 120));
  ddim->gameObject().hitArea = ddim->asHitArea();
  picture(s, "ShopDialogPanel", dialog, {0, 0, 0}, {4.6f, 2.0f}, rounded(460, 200, 24, kPanelTop, kPanelBottom), 11);
  Text* msg = label(s, "ShopDialogText", dialog, "", {0, 0.4f, 0}, 0.34f, true);
  msg->sortingOrder = kWidgetOrder + 14;
  Ref<GameObject> dref(dialog);
  Made ok = button(s, "ShopDialogOk", dialog, "OK", {0, -0.45f, 0}, {1.4f, 0.5f}, orangeButton({1.4f, 0.5f}), [dref] {
    // Only hidden, so the next message can use the same dialog.
    if (auto* d = dref.get()) d->setActive(false);
  });
  // Picture and caption are lifted over the dialog's panel, the caption one step above the
  // picture.
  ok.button->gameObject().getComponent<Image>()->sortingOrder = kWidgetOrder + 14;
  ok.text->sortingOrder = kWidgetOrder + 15;
  dialog->setActive(false);
  // The card controllers report through sceneObjects().OpenDialog, so from here on their messages
  // belong to this dialog.
  objects.dialog = dialog;
  objects.dialogText = msg;

  // Comes after both pages and tab buttons exist, because it finds them by name.
  showTab(s, tab);
}

void closeShop(Scene& s) {
  // Destroying the root is enough: ShopRoot::onDestroy then gives the dialog back. Nothing happens
  // when the shop is closed.
  if (GameObject* root = s.find("Shop", true)) s.engine().destroy(root);
}

void defineShopPreviews(Engine& e) {
  auto preview = [](Scene& s, ShopTab tab) {
    previewCamera(s);
    // Writes into the shared session's profile, and does so before openShop because the cards read
    // it as they are built and started.
    GameSession& g = session();
    // A player part-way through the shop, so every state shows.
    g.profile.coinsCount = 12345;
    g.profile.ownedCues = "'0';'2';'3'";
    // Cue 3 is owned and in use, so its card reads "Using"; cues 0 and 2 read "Use" and the rest
    // "Buy".
    g.profile.cueIndex = 3;
    // Packs 1 and 4 read "Owned", with their buttons disabled.
    g.profile.ownedChats = ";'1';'4'";
    openShop(s, tab);
  };
  e.defineScene("ShopPreview", [preview](Scene& s) { preview(s, ShopTab::Cues); });
  e.defineScene("ChatShopPreview", [preview](Scene& s) { preview(s, ShopTab::Chats); });
  // Registers the advert and free-coins previews too, so one call covers them all.
  defineAdvertPreview(e);
}

}  // namespace rl::menu
