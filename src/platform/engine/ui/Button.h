#pragma once
// A button: a click when a touch goes down and comes up on it without dragging away, tinting
// the object's image while pressed.

#include <functional>
#include <vector>

#include "platform/engine/Component.h"

namespace rl::engine {

class Button : public Component {
 public:
  bool interactable = true;
  Color normalColor = Color::white();
  Color pressedColor = Color::rgb255(200, 200, 200);
  Color disabledColor = Color::rgb255(200, 200, 200, 128);
  float dragCancelPixels = 12;  // a press that travels farther is a scroll, not a click

  void addListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
  void removeAllListeners() { listeners_.clear(); }
  // Runs the listeners as a click would (for code and tests that press by name).
  void click();

  void awake() override;
  void update() override;
  void onPointerDown(const PointerEvent& e) override;
  void onPointerDrag(const PointerEvent& e) override;
  void onPointerUp(const PointerEvent& e, bool over) override;

 private:
  void tint(Color c);
  std::vector<std::function<void()>> listeners_;
  bool pressed_ = false;
  float travel_ = 0;
  bool lastInteractable_ = true;
  Color base_;  // the image's own colour, which tints multiply
  bool baseKnown_ = false;
};

}  // namespace rl::engine
