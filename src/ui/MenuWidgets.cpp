/*
 * Builds labels, pictures and buttons on the overlay, with draw orders counted from kWidgetOrder
 * so that they stack above the menu beneath. Objects come from the menu kit's node, which puts
 * them on the UI layer; button joins a picture and a label into one clickable control. The button
 * textures go through a cache, so controls of the same size and colours share one picture.
 */
#include "ui/MenuWidgets.h"

#include "platform/engine/Camera.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/TextureCache.h"
#include "ui/MenuKit.h"
#include "ui/UiArt.h"

namespace rl::menu {

using namespace rl::engine;

// The key spells out the size, radius and colours, so a repeated call finds its texture under the
// same string and the painter does not run again.
TexturePtr rounded(int w, int h, int r, Color top, Color bottom) {
  return cachedTexture("shop:" + std::to_string(w) + "x" + std::to_string(h) + ":" + std::to_string(r) + ":" +
                           std::to_string(top.r) + "," + std::to_string(top.g) + "," + std::to_string(top.b) + "," +
                           std::to_string(bottom.r) + "," + std::to_string(bottom.g) + "," + std::to_string(bottom.b),
                       [&] { return art::roundedRect(w, h, r, top, bottom); });
}
TexturePtr orangeButton(Vector2 size) {
  using scenes::menukit::kOrange;
  // At 100 pixels a unit, size.y * 40 is a corner radius of 0.4 of the height: a button of 2 by
  // 0.5 gives 200 by 50 pixels with radius 20.
  return rounded(int(size.x * 100), int(size.y * 100), int(size.y * 40), kOrange.top, kOrange.bottom);
}
TexturePtr blueButton(Vector2 size) {
  using scenes::menukit::kBlue;
  return rounded(int(size.x * 100), int(size.y * 100), int(size.y * 40), kBlue.top, kBlue.bottom);
}

GameObject* node(Scene& s, const std::string& name, GameObject* parent, Vector3 at) {
  return scenes::menukit::node(s, name, parent, at);
}

Text* label(Scene& s, const std::string& name, GameObject* parent, const std::string& text, Vector3 at, float size,
            bool bold, Color color, Text::Align align) {
  auto* t = node(s, name, parent, at)->addComponent<Text>();
  t->text = text;
  t->fontSize = size;
  t->bold = bold;
  t->color = color;
  t->align = align;
  t->sortingOrder = kWidgetOrder + 4;
  return t;
}

// Here order is an offset from kWidgetOrder, not an absolute value: 2 means 62.
Image* picture(Scene& s, const std::string& name, GameObject* parent, Vector3 at, Vector2 size, TexturePtr tex,
               int order, Color tint) {
  auto* img = node(s, name, parent, at)->addComponent<Image>();
  img->size = size;
  img->texture = std::move(tex);
  img->color = tint;
  img->sortingOrder = kWidgetOrder + order;
  return img;
}

Made button(Scene& s, const std::string& name, GameObject* parent, const std::string& caption, Vector3 at, Vector2 size,
            TexturePtr tex, std::function<void()> onClick) {
  Image* img = picture(s, name, parent, at, size, std::move(tex), 2);
  auto* b = img->gameObject().addComponent<Button>();
  b->addListener(std::move(onClick));
  Text* t = label(s, name + "Text", &img->gameObject(), caption, {0, -0.01f, 0}, size.y * 0.46f, true,
                  Color::rgb255(40, 24, 8));
  // Raises the caption from a plain label's 64 to 65, above the button's own picture at 62.
  t->sortingOrder = kWidgetOrder + 5;
  return {b, t};
}

void previewCamera(engine::Scene& s) {
  engine::GameObject* cam = s.create("UI Camera");
  cam->localPosition = {0, 0, -10};
  auto* c = cam->addComponent<engine::Camera>();
  c->orthographicSize = scenes::kUiHalfHeight;
  // A mask with just the widget layer's bit, 1 << 5 = 32, so objects on other layers stay out of
  // this view. The camera clears the screen itself, as no other camera is added here to do so.
  c->cullingMask = 1u << kWidgetLayer;
  c->backgroundColor = Color::rgb255(14, 24, 40);
  c->clearBackground = true;
}

}  // namespace rl::menu
