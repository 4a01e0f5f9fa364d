/*
 * Builds the free-coins screen as a tree of named objects under one "FreeCoins" root, which is
 * both the test for being open and the one thing to destroy on closing. Button handlers run long
 * after the builder has returned, so they reach components through Refs and do nothing once the
 * target is gone. A share travels from the Share button to ShareBtn, which reports back through
 * its tell callback, and that fills and shows a hidden sheet. The video button depends on the
 * controller that addAdverts sets up. Preview scenes reuse the same builder.
 */
#include "shop/FreeCoinsScreen.h"

#include "platform/adverts/HouseAdvertService.h"
#include "platform/engine/Camera.h"
#include "platform/engine/TextureCache.h"
#include "shop/AdvertController.h"
#include "shop/ShareButtons.h"
#include "state/StaticStrings.h"
#include "table/TableArt.h"
#include "ui/MenuWidgets.h"
#include "ui/UiArt.h"

namespace rl::menu {

using namespace rl::engine;

namespace {

// The video button is live only while an advert is ready.
class VideoButtonState : public Component {
 public:
  // Set by openFreeCoins just after the component is added; update tolerates it being empty.
  Ref<Button> button;
  void update() override {
    auto* b = button.get();
    auto* c = AdvertController::instance;
    // Polled on every update because readiness can change while the screen is open. A missing
    // controller or service counts as not ready.
    if (b) b->interactable = c && c->service() && c->service()->isRewardedReady();
  }
};

}  // namespace

void InviteRewardTextScript::awake() {
  // Looks for the Text on its own object, so the label must exist before this component is added
  // to it.
  if (auto* t = gameObject().getComponent<Text>()) t->text = inviteRewardText();
}

void addAdverts(Scene& s) {
  // The controller survives scene loads, so a menu loaded again finds the instance and doesn't
  // make a second one.
  if (!AdvertController::instance) {
    GameObject* keep = s.engine().createObject("AdvertController");
    s.engine().dontDestroyOnLoad(keep);
    keep->addComponent<AdvertController>();
  }
  // Made anew for each menu scene, and after the controller, because its awake looks up
  // AdvertController::instance.
  s.create("MenuAdverts")->addComponent<MenuAdverts>();
}

void openFreeCoins(Scene& s) {
  // Opening twice would leave two trees of the same name, and closeFreeCoins looks up only one.
  if (s.find("FreeCoins", true)) return;
  GameObject* root = node(s, "FreeCoins", nullptr, {0, 0, 0});
  Image* dim = picture(s, "FreeCoinsDim", root, {0, 0, 0}, {40, 8}, nullptr, 0, Color::rgb255(0, 0, 0, 170));
  // The dim picture takes a hit area so that presses beside the panel don't reach the menu behind
  // it.
  dim->gameObject().hitArea = dim->asHitArea();
  picture(s, "FreeCoinsPanel", root, {0, 0, 0}, {6.4f, 6.2f},
          rounded(320, 310, 22, Color::rgb255(30, 52, 92), Color::rgb255(16, 28, 52)), 0);
  label(s, "FreeCoinsTitle", root, "Free Coins", {0, 2.55f, 0}, 0.46f, true);
  Scene* sp = &s;
  button(s, "FreeCoinsClose", root, "X", {2.75f, 2.6f, 0}, {0.5f, 0.5f}, orangeButton({0.5f, 0.5f}),
         [sp] { closeFreeCoins(*sp); });

  Made video = button(s, "FreeCoinsVideo", root, "Watch a video", {-0.35f, 1.5f, 0}, {3.6f, 0.8f},
                      blueButton({3.6f, 0.8f}), [] { ShowRewardedAd(); });
  video.text->fontSize = 0.32f;
  picture(s, "FreeCoinsVideoCoin", root, {1.95f, 1.5f, 0}, {0.4f, 0.4f},
          cachedTexture("coinIcon:64", [] { return art::coinIcon(64); }), 3);
  label(s, "FreeCoinsVideoReward", root, "+" + std::to_string(StaticStrings::rewardForVideoAd), {2.5f, 1.5f, 0}, 0.34f,
        true, Color::rgb255(255, 214, 102));
  root->addComponent<VideoButtonState>()->button = video.button;

  // The text starts empty; InviteRewardTextScript fills it in when it awakes.
  label(s, "InviteRewardText", root, "", {0, 0.35f, 0}, 0.3f, false, Color::rgb255(220, 230, 245))
      ->gameObject()
      .addComponent<InviteRewardTextScript>();

  GameObject* shareObj = node(s, "ShareBtn", root, {0, 0, 0});
  auto* share = shareObj->addComponent<ShareBtn>();
  // The sheet's link label copies body a few lines below, so the default has to be in place here,
  // whether or not ShareBtn::awake has run.
  if (share->body.empty()) share->body = StaticStrings::shareLinkAndroid;
  // The desktop's share sheet: what was shared and whether the clipboard took it.
  GameObject* sheet = node(s, "ShareDialog", root, {0, 0, 0});
  Image* sdim = picture(s, "ShareDialogDim", sheet, {0, 0, 0}, {40, 8}, nullptr, 10, Color::rgb255(0, 0, 0, 120));
  sdim->gameObject().hitArea = sdim->asHitArea();
  picture(s, "ShareDialogPanel", sheet, {0, 0, 0}, {5.6f, 2.6f},
          rounded(280, 130, 18, Color::rgb255(44, 70, 118), Color::rgb255(30, 48, 84)), 11);
  // Raises a sheet text above the sheet's own panel and the widgets of the screen beneath.
  auto top = [](Text* t) {
    t->sortingOrder = kWidgetOrder + 14;
    return t;
  };
  top(label(s, "ShareDialogTitle", sheet, "Share Via", {0, 0.9f, 0}, 0.34f, true));
  top(label(s, "ShareDialogLink", sheet, share->subject + "\n" + share->body, {0, 0.3f, 0}, 0.22f, false,
            Color::rgb255(200, 214, 236)));
  Text* message =
      top(label(s, "FreeCoinsMessage", sheet, "", {0, -0.3f, 0}, 0.24f, false, Color::rgb255(150, 240, 150)));
  Ref<GameObject> sheetRef(sheet);
  Made ok =
      button(s, "ShareDialogOk", sheet, "OK", {0, -0.85f, 0}, {1.3f, 0.45f}, orangeButton({1.3f, 0.45f}), [sheetRef] {
        // Hidden, not destroyed, so the next share can show the same sheet again.
        if (auto* d = sheetRef.get()) d->setActive(false);
      });
  // The button's picture goes level with the sheet's texts and its caption one step higher, so the
  // caption isn't covered.
  ok.button->gameObject().getComponent<Image>()->sortingOrder = kWidgetOrder + 14;
  ok.text->sortingOrder = kWidgetOrder + 15;
  // Stays hidden until tell has a result to show.
  sheet->setActive(false);
  Ref<Text> mref(message);
  share->tell = [mref, sheetRef](const std::string& m) {
    if (auto* t = mref.get()) {
      t->text = m;
      // Green only for exactly kLinkCopied; any other message gets the orange of a failure. Both
      // sides use the constant, so its wording can change freely.
      t->color = m == kLinkCopied ? Color::rgb255(150, 240, 150) : Color::rgb255(255, 190, 90);
    }
    // Shown last, when the message and its colour are already set.
    if (auto* d = sheetRef.get()) d->setActive(true);
  };
  Ref<ShareBtn> sref(share);
  button(s, "ShareButton", root, "Share", {-1.9f, -1.6f, 0}, {1.7f, 0.6f}, orangeButton({1.7f, 0.6f}), [sref] {
    if (auto* b = sref.get()) b->OnAndroidTextSharingClick();
  });
  button(s, "RateButton", root, "Rate Us", {0, -1.6f, 0}, {1.7f, 0.6f}, orangeButton({1.7f, 0.6f}), [sref] {
    if (auto* b = sref.get()) b->RateUs();
  });
  // Lives on the root, so it goes away with the screen.
  auto* quit = root->addComponent<QuitButton>();
  Ref<QuitButton> qref(quit);
  button(s, "QuitButton", root, "Quit", {1.9f, -1.6f, 0}, {1.7f, 0.6f}, orangeButton({1.7f, 0.6f}), [qref] {
    if (auto* q = qref.get()) q->QuitGame();
  });
}

void closeFreeCoins(Scene& s) {
  // Does nothing when the screen isn't open.
  if (GameObject* root = s.find("FreeCoins", true)) s.engine().destroy(root);
}

// A house advert with a promoted game known up front: no daemon needed for a picture.
class PreviewAdvert : public Component {
 public:
  // Owned by the component, so the advert lasts as long as the preview object.
  std::unique_ptr<adverts::HouseAdvertService> service;
  void start() override {
    adverts::HouseAdvertOptions o;
    o.paint = [](int w, int h, int r, Color top, Color bottom) { return art::roundedRect(w, h, r, top, bottom); };
    service = std::make_unique<adverts::HouseAdvertService>(engine(), o);
    // The games must be set before showRewarded, which needs one to display.
    service->setGamesForPreview({{"", "https://rackline.example/darts", "com.rackline.darts_night", 1}});
    service->showRewarded();
  }
};

// Registers three scenes: the advert alone, the free-coins screen, and that screen with its share
// sheet open.
void defineAdvertPreview(Engine& e) {
  auto camera = [](Scene& s) { previewCamera(s); };
  e.defineScene("AdvertPreview", [camera](Scene& s) {
    camera(s);
    s.create("Preview")->addComponent<PreviewAdvert>();
  });
  e.defineScene("FreeCoinsPreview", [camera](Scene& s) {
    camera(s);
    openFreeCoins(s);
  });
  e.defineScene("ShareSheetPreview", [camera](Scene& s) {
    camera(s);
    openFreeCoins(s);
    // Goes through the real share handler, so the sheet appears only after the deferred call has
    // run, and the clipboard is written if the shell can do so.
    if (GameObject* b = s.find("ShareBtn", true))
      if (auto* share = b->getComponent<ShareBtn>()) share->OnAndroidTextSharingClick();
  });
}

}  // namespace rl::menu
