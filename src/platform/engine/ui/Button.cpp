/*
 * Turns pointer events into clicks and tints the object's Image to show the state. A press starts
 * in onPointerDown(), drags add up in travel_, and onPointerUp() decides whether click() runs the
 * listeners. update() retints when interactable changes.
 */
#include "platform/engine/ui/Button.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/ui/Image.h"

namespace rl::engine {

void Button::awake() {
  if (gameObject().hitArea.shape == HitArea::Shape::None)
    if (auto* img = gameObject().getComponent<Image>()) gameObject().hitArea = img->asHitArea();
  lastInteractable_ = !interactable;  // forces the first tint
}

void Button::update() {
  if (interactable != lastInteractable_) {
    lastInteractable_ = interactable;
    tint(interactable ? normalColor : disabledColor);
  }
}

void Button::click() {
  if (!interactable) return;
  auto copy = listeners_;  // a listener may change the list
  for (auto& fn : copy) fn();
}

void Button::onPointerDown(const PointerEvent&) {
  if (!interactable) return;
  pressed_ = true;
  travel_ = 0;
  tint(pressedColor);
}

// Sums path length, not distance from the start: 8 pixels out and 8 back make 16, which cancels
// the click.
void Button::onPointerDrag(const PointerEvent& e) { travel_ += e.delta.magnitude(); }

void Button::onPointerUp(const PointerEvent&, bool over) {
  if (!pressed_) return;
  pressed_ = false;
  tint(interactable ? normalColor : disabledColor);
  if (over && travel_ <= dragCancelPixels) click();
}

void Button::tint(Color c) {
  auto* img = gameObject().getComponent<Image>();
  if (!img) return;
  // Saved once, before the first tint, so that later tints multiply the original colour instead of
  // piling up.
  if (!baseKnown_) {
    base_ = img->color;
    baseKnown_ = true;
  }
  img->color = base_ * c;
}

}  // namespace rl::engine
