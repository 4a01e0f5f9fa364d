/*
 * Edits a line of UTF-8 text while the engine's text focus points at this field. Each frame
 * update() checks for a touch elsewhere, then applies typed text, backspace and Return in that
 * order; refresh() copies the result to the labels.
 */
#include "platform/engine/ui/InputField.h"

#include "platform/engine/Engine.h"

namespace rl::engine {

namespace {
size_t utf8Count(const std::string& s) {
  size_t n = 0;
  // Continuation bytes are skipped, so a two-byte "é" counts once.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}
void popUtf8(std::string& s) {
  while (!s.empty()) {
    unsigned char c = static_cast<unsigned char>(s.back());
    s.pop_back();
    if ((c & 0xC0) != 0x80) break;
  }
}
}  // namespace

bool InputField::isFocused() const { return engine().textFocus() == this; }

void InputField::focus() {
  if (interactable) engine().setTextFocus(this);
}

// Replaces the text without applying characterLimit or calling onValueChanged.
void InputField::setText(const std::string& t) {
  text = t;
  refresh();
}

void InputField::start() { refresh(); }

void InputField::onPointerDown(const PointerEvent&) {
  pressedThisFrame_ = true;
  focus();
}

void InputField::update() {
  bool pressed = pressedThisFrame_;
  pressedThisFrame_ = false;
  if (!isFocused()) return;
  Input& in = engine().input();
  // A touch without the flag from onPointerDown() landed elsewhere.
  if (in.pointerDown() && !pressed) {
    endEdit();
    return;
  }
  bool changed = false;
  for (size_t i = 0; i < in.typedText().size();) {
    // One UTF-8 character at a time, so the limit never splits one.
    size_t len = 1;
    unsigned char c = static_cast<unsigned char>(in.typedText()[i]);
    if (c >= 0xF0)
      len = 4;
    else if (c >= 0xE0)
      len = 3;
    else if (c >= 0xC0)
      len = 2;
    std::string ch = in.typedText().substr(i, len);
    i += len;
    if (ch == "\n" || ch == "\r") continue;
    // The rest of the input is dropped: with limit 3, typing "xy" after "ab" leaves "abx".
    if (characterLimit > 0 && utf8Count(text) >= static_cast<size_t>(characterLimit)) break;
    text += ch;
    changed = true;
  }
  if (in.keyDown(Key::Backspace) && !text.empty()) {
    popUtf8(text);
    changed = true;
  }
  if (changed) {
    refresh();
    if (onValueChanged) onValueChanged(text);
  }
  if (in.keyDown(Key::Return)) endEdit();
}

void InputField::onDisable() {
  // Gives up focus without calling onEndEdit.
  if (isFocused()) engine().setTextFocus(nullptr);
}

void InputField::endEdit() {
  // Focus is released first, so the callback can focus another field.
  engine().setTextFocus(nullptr);
  if (onEndEdit) onEndEdit(text);
}

void InputField::refresh() {
  if (Text* t = textComponent.get()) t->text = password ? std::string(utf8Count(text), '*') : text;
  if (Text* p = placeholder.get()) p->gameObject().setActive(text.empty());
}

}  // namespace rl::engine
