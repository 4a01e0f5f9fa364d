#pragma once
// A one-line text entry: focused by a touch on it, fed by typed text and backspace, ended by
// Return or a touch elsewhere. Shows its text (or dots for a password) in a Text label and a
// placeholder label while empty.

#include <functional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/ui/Text.h"

namespace rl::engine {

class InputField : public Component {
 public:
  std::string text;
  int characterLimit = 0;  // 0: no limit (counted in characters, not bytes)
  bool password = false;
  bool interactable = true;
  Ref<Text> textComponent;
  Ref<Text> placeholder;
  std::function<void(const std::string&)> onValueChanged;
  std::function<void(const std::string&)> onEndEdit;

  bool isFocused() const;
  void focus();
  void setText(const std::string& t);

  void start() override;
  void update() override;
  void onDisable() override;
  void onPointerDown(const PointerEvent&) override;

 private:
  void endEdit();
  void refresh();
  bool pressedThisFrame_ = false;
};

}  // namespace rl::engine
