/*
 * Builds dialog parts as objects on the UI layer, the larger helpers resting on the simpler ones:
 * dialogWindow stacks a dim, an animated window node and its frame, while panel and text supply
 * the pieces of pill and windowFrame. Draw orders are passed down, so callers decide what covers
 * what. PopIn then scales the window together with everything parented to it.
 */
#include "ui/MenuKit.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "ui/UiArt.h"

namespace rl::scenes::menukit {

using namespace rl::engine;

GameObject* node(Scene& s, const std::string& name, GameObject* parent, Vector3 at) {
  GameObject* g = s.create(name, parent);
  g->layer = kUiLayer;
  g->localPosition = at;
  return g;
}

// Sizes are in overlay units and the texture gets 100 pixels to each, so a panel of 2 by 0.5 is
// painted at 200 by 50.
Image* panel(Scene& s, const std::string& name, GameObject* parent, Vector3 at, Vector2 size, int order, Color top,
             Color bottom, float radius) {
  return addImage(s, name, parent, kUiLayer, at, size, order,
                  art::roundedRect(int(size.x * 100), int(size.y * 100), int(radius * 100), top, bottom));
}

Text* text(Scene& s, const std::string& name, GameObject* parent, const std::string& t, Vector3 at, float size,
           bool bold, Color color, int order, Text::Align align) {
  Text* x = addLabel(s, name, t, at, size, bold, parent);
  x->color = color;
  x->sortingOrder = order;
  x->align = align;
  return x;
}

Button* pill(Scene& s, const std::string& name, GameObject* parent, const std::string& caption, Vector3 at,
             Vector2 size, const Style& style, int order, std::function<void()> onClick, float textScale) {
  Image* img = panel(s, name, parent, at, size, order, style.top, style.bottom, size.y * 0.4f);
  auto* b = img->gameObject().addComponent<Button>();
  b->addListener(std::move(onClick));
  // The caption is a child of the picture, so it moves with it, and sits one order higher so that
  // the fill can't cover it.
  text(s, "Text", &img->gameObject(), caption, {0, -0.015f, 0}, size.y * textScale, true, style.ink, order + 1);
  return b;
}

Image* dimBackdrop(Scene& s, GameObject* parent, int order) {
  Image* dim = addImage(s, "Dim", parent, kUiLayer, {0, 0, 0}, {kUiHalfHeight * 6, kUiHalfHeight * 2}, order, nullptr,
                        Color::rgb255(0, 0, 0, 150));
  dim->gameObject().hitArea = dim->asHitArea();
  return dim;
}

void windowFrame(Scene& s, GameObject* window, Vector3 at, Vector2 size, int order) {
  panel(s, "Rim", window, at, {size.x + 0.06f, size.y + 0.06f}, order, Color::rgb255(130, 160, 210),
        Color::rgb255(60, 80, 120), 0.3f);
  panel(s, "Back", window, at, size, order + 1, Color::rgb255(40, 64, 106), Color::rgb255(18, 30, 54), 0.28f);
}

GameObject* dialogWindow(Scene& s, GameObject* parent, Vector3 at, Vector2 size, int order) {
  dimBackdrop(s, parent, order);
  GameObject* window = node(s, "Window", parent, {0, 0, 0});
  window->addComponent<PopIn>();
  // The rim takes order + 1 and the fill order + 2, so the dialog's contents need at least order +
  // 3 to show on top.
  windowFrame(s, window, at, size, order + 1);
  return window;
}

// Restarts the growth on each enabling, so a window hidden and shown again grows afresh.
void PopIn::onEnable() {
  t_ = 0;
  gameObject().localScale = {kFrom, kFrom, 1};
}

void PopIn::update() {
  if (t_ >= kSeconds) return;
  t_ = std::min(kSeconds, t_ + static_cast<float>(engine().deltaTime()));
  // Halfway, at 0.125 s, u is 1 - 0.5 * 0.5 = 0.75 and the scale 0.85 + 0.15 * 0.75 = 0.9625.
  // Clamping t_ above makes the last step end at full size.
  const float u = 1 - (1 - t_ / kSeconds) * (1 - t_ / kSeconds);
  const float k = kFrom + (1 - kFrom) * u;
  gameObject().localScale = {k, k, 1};
}

}  // namespace rl::scenes::menukit
