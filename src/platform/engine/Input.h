#pragma once
// Input as queued, timestamped events consumed at the start of a frame, and the
// per-frame state that game code polls. The mouse is one touch (finger 0).

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/math/Vector.h"

namespace rl::engine {

enum class Key { Unknown, K, Escape, Back, Return, Backspace, Left, Right, Up, Down, Space, F12 };

struct InputEvent {
  enum class Type { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp, Text, AppPause, AppResume, Quit };
  Type type = Type::PointerMove;
  int fingerId = 0;
  Vector2 position;  // screen pixels, origin bottom left
  Key key = Key::Unknown;
  std::string text;
  int64_t timestampNs = 0;

  static InputEvent down(int finger, Vector2 p) { return {Type::PointerDown, finger, p, Key::Unknown, {}, 0}; }
  static InputEvent move(int finger, Vector2 p) { return {Type::PointerMove, finger, p, Key::Unknown, {}, 0}; }
  static InputEvent up(int finger, Vector2 p) { return {Type::PointerUp, finger, p, Key::Unknown, {}, 0}; }
  static InputEvent keyDown(Key k) { return {Type::KeyDown, 0, {}, k, {}, 0}; }
  static InputEvent keyUp(Key k) { return {Type::KeyUp, 0, {}, k, {}, 0}; }
  static InputEvent textInput(std::string t) { return {Type::Text, 0, {}, Key::Unknown, std::move(t), 0}; }
  static InputEvent of(Type t) { return {t, 0, {}, Key::Unknown, {}, 0}; }
};

struct Touch {
  enum class Phase { Began, Moved, Stationary, Ended };
  int fingerId = 0;
  Vector2 position;
  Vector2 deltaPosition;  // since the previous frame
  Phase phase = Phase::Began;
};

class Input {
 public:
  // Queued by the backend or a test; consumed by the next frame.
  void push(InputEvent e) { queue_.push_back(std::move(e)); }

  int touchCount() const { return static_cast<int>(touches_.size()); }
  const Touch& touch(int i) const { return touches_.at(static_cast<size_t>(i)); }
  const std::vector<Touch>& touches() const { return touches_; }
  // The primary pointer (the first finger down, or the mouse).
  bool pointerDown() const;  // went down this frame
  bool pointerHeld() const;  // is down
  bool pointerUp() const;    // went up this frame
  Vector2 pointerPosition() const { return pointerPos_; }
  // The primary pointer's movement this frame, in pixels.
  Vector2 pointerDelta() const { return pointerDelta_; }

  bool keyDown(Key k) const;  // went down this frame
  bool keyHeld(Key k) const;
  // Text typed this frame (UTF-8), and backspaces, for the focused input field.
  const std::string& typedText() const { return typed_; }

 private:
  friend class Engine;
  struct Consumed {
    std::vector<InputEvent> pointer;  // in order, for hit dispatch
    bool pause = false, resume = false, quit = false;
  };
  Consumed beginFrame();

  std::deque<InputEvent> queue_;
  std::vector<Touch> touches_;
  std::vector<int> endedLastFrame_;
  Vector2 pointerPos_, pointerDelta_;
  bool pointerDownNow_ = false, pointerUpNow_ = false;
  std::vector<Key> keysDown_, keysHeld_;
  std::string typed_;
};

}  // namespace rl::engine
