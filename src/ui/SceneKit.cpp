/*
 * Sets up what a scene starts from: two cameras that split the layers between them, and the
 * overlay objects they show. The table camera draws everything except the UI layer, and the
 * overlay camera draws that layer alone, so an object's layer decides which view it lands in. The
 * label, button and image builders each create an object, place it and fill in its component, and
 * they hand back the component for further changes.
 */
#include "ui/SceneKit.h"

#include "platform/engine/Camera.h"
#include "platform/engine/TextureCache.h"
#include "table/CameraAdjustSize.h"
#include "ui/ScreenshotKey.h"
#include "ui/UiArt.h"

namespace rl::scenes {

using namespace rl::engine;

CameraAdjustSize* addCameras(Scene& s, Vector3 tableCameraAt, Color background) {
  GameObject* main = s.create("Main Camera");
  main->tag = "MainCamera";
  main->localPosition = tableCameraAt;
  auto* cam = main->addComponent<Camera>();
  // Clears just bit 5, so every other layer is seen by this camera and no UI object is drawn
  // twice.
  cam->cullingMask = ~(1u << kUiLayer);
  cam->backgroundColor = background;
  cam->clearBackground = true;
  auto* framing = main->addComponent<CameraAdjustSize>();
  // Hands the framing the same half height that the overlay camera uses below; the two must stay
  // equal for both to describe one overlay.
  framing->overlayHalfHeight = kUiHalfHeight;

  GameObject* ui = s.create("UI Camera");
  ui->localPosition = {0, 0, -10};
  auto* overlay = ui->addComponent<Camera>();
  overlay->orthographicSize = kUiHalfHeight;
  // The higher depth draws the overlay after the table camera, whose background would otherwise
  // cover it.
  overlay->depth = 1;
  overlay->cullingMask = 1u << kUiLayer;
  ui->addComponent<ScreenshotKey>();
  return framing;
}

Text* addLabel(Scene& s, const std::string& name, const std::string& text, Vector3 at, float size, bool bold,
               GameObject* parent) {
  GameObject* g = s.create(name, parent);
  g->layer = kUiLayer;
  g->localPosition = at;
  auto* t = g->addComponent<Text>();
  t->text = text;
  t->fontSize = size;
  t->bold = bold;
  t->sortingOrder = 20;
  return t;
}

Button* addButton(Scene& s, const std::string& name, const std::string& caption, Vector3 at, Vector2 size,
                  std::function<void()> onClick) {
  GameObject* g = s.create(name);
  g->layer = kUiLayer;
  g->localPosition = at;
  auto* img = g->addComponent<Image>();
  img->size = size;
  img->sortingOrder = 10;
  img->texture =
      art::roundedRect(static_cast<int>(size.x * 100), static_cast<int>(size.y * 100), static_cast<int>(size.y * 40),
                       Color::rgb255(255, 196, 64), Color::rgb255(224, 128, 24));
  auto* b = g->addComponent<Button>();
  b->addListener(std::move(onClick));
  // addLabel gives the caption order 20, above the picture's 10. It hangs from the button's
  // object, so its position is relative to the button's centre.
  auto* label = addLabel(s, "Text", caption, {0, -0.02f, 0}, size.y * 0.42f, true, g);
  label->color = Color::rgb255(60, 30, 8);
  return b;
}

// The texture may be null: dimBackdrop passes none and relies on the tint.
Image* addImage(Scene& s, const std::string& name, GameObject* parent, int layer, Vector3 at, Vector2 size, int order,
                TexturePtr tex, Color tint) {
  GameObject* g = s.create(name, parent);
  g->layer = layer;
  g->localPosition = at;
  auto* img = g->addComponent<Image>();
  img->size = size;
  img->sortingOrder = order;
  img->texture = std::move(tex);
  img->color = tint;
  return img;
}

// The key is built from these arguments alone, for example "coinIcon:64:0:0", so paint must depend
// on nothing else; a picture that varied in some other way would come back as whichever was
// painted first. Unused numbers are passed as 0.
TexturePtr cachedArt(const std::string& kind, int a, int b, int c, const std::function<TexturePtr()>& paint) {
  return cachedTexture(kind + ":" + std::to_string(a) + ":" + std::to_string(b) + ":" + std::to_string(c), paint);
}

Image* addBackdrop(Scene& s, Color top, Color bottom) {
  GameObject* g = s.create("Backdrop");
  g->layer = kUiLayer;
  auto* img = g->addComponent<Image>();
  // That is 21.6 by 7.2 units, a 3:1 shape as high as the overlay view. The small square-cornered
  // texture is stretched over it.
  img->size = {kUiHalfHeight * 2 * 3, kUiHalfHeight * 2};  // wide enough for any phone shape
  img->texture = art::roundedRect(64, 64, 0, top, bottom);
  return img;
}

}  // namespace rl::scenes
