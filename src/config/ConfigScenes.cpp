/*
 * Builds the update panel and the promotion panel in code and connects their widgets to the
 * components that run them. Small helpers create overlay objects holding a picture, a label or a
 * button, and the two public functions assemble panels from these. Both panels are left hidden,
 * with their controlling components on the parent object, which stays active. The promotion panel
 * first makes sure that the settings manager exists.
 */
#include "config/ConfigScenes.h"

#include "config/GameConfigManager.h"
#include "config/RecommendGame.h"
#include "config/UpdatePanelManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"
#include "ui/UiArt.h"

namespace rl::config {

using namespace rl::engine;

namespace {

// Above everything the scenes draw: the update panel is modal.
constexpr int kPanelOrder = 1000;
// Lower than kPanelOrder, so an open update panel covers the promotion.
constexpr int kPromotionOrder = 60;

// Puts each object on the overlay layer, so the builders below need not set it themselves.
GameObject* overlayObject(Scene& s, const std::string& name, GameObject* parent, Vector3 at) {
  GameObject* g = s.create(name, parent);
  g->layer = kOverlayLayer;
  g->localPosition = at;
  return g;
}

Image* picture(Scene& s, const std::string& name, GameObject* parent, Vector3 at, Vector2 size, int order,
               TexturePtr tex, Color tint = Color::white()) {
  auto* img = overlayObject(s, name, parent, at)->addComponent<Image>();
  img->size = size;
  img->sortingOrder = order;
  img->texture = std::move(tex);
  img->color = tint;
  return img;
}

Text* label(Scene& s, const std::string& name, GameObject* parent, Vector3 at, const std::string& text, float size,
            int order, bool bold = false) {
  auto* t = overlayObject(s, name, parent, at)->addComponent<Text>();
  t->text = text;
  t->fontSize = size;
  t->bold = bold;
  t->sortingOrder = order;
  return t;
}

Button* button(Scene& s, const std::string& name, GameObject* parent, Vector3 at, Vector2 size, Color top, Color bottom,
               Color textColor, int order) {
  Image* img = picture(s, name, parent, at, size, order,
                       art::roundedRect(static_cast<int>(size.x * 100), static_cast<int>(size.y * 100),
                                        static_cast<int>(size.y * 40), top, bottom));
  Text* caption = label(s, "Text", &img->gameObject(), {0, -0.02f, 0}, "", size.y * 0.46f, order + 1, true);
  caption->color = textColor;
  return img->gameObject().addComponent<Button>();
}

// Orders rise from the backdrop through rim, window and text to the buttons, so each part is drawn
// over the one before. Yes and Tips start without text and are handed to the manager, while No has
// a fixed caption.
void buildUpdatePanel(Scene& s, GameObject* owner, GameConfigManager* config) {
  GameObject* root = overlayObject(s, "UpdatePanel", owner, {});
  auto* manager = root->addComponent<UpdatePanelManager>();
  GameObject* panel = overlayObject(s, "Panel", root, {});
  // The dimmed backdrop takes every touch that misses the panel's buttons.
  Image* dim = picture(s, "Backdrop", panel, {}, {kOverlayHalfHeight * 2 * 3, kOverlayHalfHeight * 2}, kPanelOrder,
                       nullptr, Color::rgb255(0, 0, 0, 150));
  dim->gameObject().hitArea = dim->asHitArea();
  // The rim is 0.1 larger than the window each way, which leaves a border of 0.05 on every side.
  picture(s, "Rim", panel, {0, 0, 0}, {8.5f, 4.5f}, kPanelOrder + 1,
          art::roundedRect(850, 450, 40, Color::rgb255(120, 150, 200), Color::rgb255(60, 80, 120)));
  picture(s, "Window", panel, {0, 0, 0}, {8.4f, 4.4f}, kPanelOrder + 2,
          art::roundedRect(840, 440, 36, Color::rgb255(36, 58, 96), Color::rgb255(16, 26, 46)));
  Text* tips = label(s, "Tips", panel, {0, 0.7f, 0}, "", 0.4f, kPanelOrder + 3);
  tips->wrapWidth = 7.2f;
  tips->lineSpacing = 1.3f;
  Button* yes = button(s, "YesButton", panel, {-1.7f, -1.25f, 0}, {2.8f, 0.85f}, Color::rgb255(255, 196, 64),
                       Color::rgb255(224, 128, 24), Color::rgb255(60, 30, 8), kPanelOrder + 4);
  Button* no = button(s, "NoButton", panel, {1.7f, -1.25f, 0}, {2.8f, 0.85f}, Color::rgb255(150, 166, 190),
                      Color::rgb255(92, 106, 130), Color::rgb255(20, 28, 40), kPanelOrder + 4);
  no->gameObject().getComponentInChildren<Text>()->text = "No";
  manager->YesButton = yes;
  manager->YesText = yes->gameObject().getComponentInChildren<Text>();
  manager->NoButton = no;
  manager->Tips = tips;
  manager->panel = panel;
  // Only the panel is switched off. The manager sits on its parent and holds the pointer needed to
  // show it again.
  panel->setActive(false);
  config->updatePanel = manager;
}

}  // namespace

void addRemoteSettings(Scene& s) {
  // Makes repeated calls harmless: while a manager is registered, no second one is built.
  if (GameConfigManager::instance) return;
  GameObject* owner = s.create("GameConfigManager");
  auto* config = owner->addComponent<GameConfigManager>();
  GameConfigManager::instance = config;  // before it wakes, so the menu of the same build finds it
  config->LocalVersionNumber = "1.0";
  buildUpdatePanel(s, owner, config);
}

void addPromotionPanel(Scene& s) {
  addRemoteSettings(s);
  Engine& e = s.engine();
  // Uses 16:9 while the screen height is not positive, which also avoids dividing by zero.
  float aspect = e.screenHeight() > 0 ? static_cast<float>(e.screenWidth()) / e.screenHeight() : 16.0f / 9;
  // Half the visible width in overlay units. Measuring from this edge keeps the panel in the
  // corner at any aspect: at 16:9 the root sits 0.95 left of the right edge and 1.0 above the
  // bottom.
  float halfW = kOverlayHalfHeight * aspect;
  // The menu's bottom-right corner, clear of its cards and buttons.
  GameObject* root = overlayObject(s, "RecommendGame", nullptr, {halfW - 0.95f, -kOverlayHalfHeight + 1.0f, 0});
  GameObject* panel = overlayObject(s, "Panel", root, {});
  Image* frame =
      picture(s, "Frame", panel, {}, {1.5f, 1.75f}, kPromotionOrder,
              art::roundedRect(150, 175, 20, Color::rgb255(40, 66, 108, 235), Color::rgb255(18, 30, 52, 235)));
  // Has no texture yet; the component receives the image below as gameIcon.
  Image* icon = picture(s, "GameIcon", panel, {0, 0.2f, 0}, {1.05f, 1.05f}, kPromotionOrder + 1, nullptr);
  Text* down = label(s, "DownText", panel, {0, -0.62f, 0}, "Download", 0.25f, kPromotionOrder + 2, true);
  down->color = Color::rgb255(255, 214, 102);
  auto* promo = root->addComponent<RecommendGame>();
  promo->gameIcon = icon;
  promo->downText = down;
  promo->panel = panel;
  Ref<RecommendGame> ref = promo;
  // The whole frame is the button, not just the caption. The handler tests its reference first, so
  // a click does nothing when that is empty.
  frame->gameObject().addComponent<Button>()->addListener([ref] {
    if (ref) ref->ClickDownload();
  });
  // Hidden from the start; RecommendGame stays on the active root and keeps the panel pointer.
  panel->setActive(false);
}

}  // namespace rl::config
