/*
 * Turns the events queued since the last frame into the state that game code polls during this
 * one. beginFrame first ages or clears what the previous frame left, then applies the queue in
 * order, so a press and its release can both show in one frame. Pointer events that were accepted
 * go back to the caller together with the pause, resume and quit flags, while the query methods
 * just read the stored result.
 */
#include "platform/engine/Input.h"

#include <algorithm>

namespace rl::engine {

bool Input::pointerDown() const { return pointerDownNow_; }
// A touch lifted this frame stays listed until the next beginFrame, so this can be true together
// with pointerUp.
bool Input::pointerHeld() const { return !touches_.empty(); }
bool Input::pointerUp() const { return pointerUpNow_; }

bool Input::keyDown(Key k) const { return std::find(keysDown_.begin(), keysDown_.end(), k) != keysDown_.end(); }
bool Input::keyHeld(Key k) const { return std::find(keysHeld_.begin(), keysHeld_.end(), k) != keysHeld_.end(); }

Input::Consumed Input::beginFrame() {
  Consumed out;
  // Touches that ended last frame disappear now; the rest start the frame stationary.
  touches_.erase(
      std::remove_if(touches_.begin(), touches_.end(), [](const Touch& t) { return t.phase == Touch::Phase::Ended; }),
      touches_.end());
  for (auto& t : touches_) {
    t.phase = Touch::Phase::Stationary;
    t.deltaPosition = {};
  }
  // pointerPos_ and keysHeld_ are left alone here, since both carry over between frames.
  pointerDownNow_ = pointerUpNow_ = false;
  pointerDelta_ = {};
  keysDown_.clear();
  typed_.clear();

  while (!queue_.empty()) {
    InputEvent e = std::move(queue_.front());
    queue_.pop_front();
    auto find = [&](int id) {
      return std::find_if(touches_.begin(), touches_.end(), [id](const Touch& t) { return t.fingerId == id; });
    };
    switch (e.type) {
      case InputEvent::Type::PointerDown: {
        auto it = find(e.fingerId);
        // A finger number lifted and put down again within one frame is a new touch; a
        // repeated down for a finger still held is noise.
        if (it != touches_.end() && it->phase != Touch::Phase::Ended) break;
        if (it != touches_.end()) touches_.erase(it);
        touches_.push_back({e.fingerId, e.position, {}, Touch::Phase::Began});
        // A second finger pressed while the first is listed leaves the primary pointer where it
        // is.
        if (touches_.size() == 1) {
          pointerDownNow_ = true;
          pointerPos_ = e.position;
        }
        out.pointer.push_back(e);
        break;
      }
      case InputEvent::Type::PointerMove: {
        auto it = find(e.fingerId);
        if (it == touches_.end()) break;  // hover without a press is not a touch
        // Several moves in one frame add up: x going from 10 to 14 to 15 gives 4 + 1 = 5.
        it->deltaPosition += e.position - it->position;
        it->position = e.position;
        // A touch that began this frame stays Began even if it also moved.
        if (it->phase == Touch::Phase::Stationary) it->phase = Touch::Phase::Moved;
        if (it == touches_.begin()) {
          pointerDelta_ += e.position - pointerPos_;
          pointerPos_ = e.position;
        }
        out.pointer.push_back(e);
        break;
      }
      case InputEvent::Type::PointerUp: {
        auto it = find(e.fingerId);
        if (it == touches_.end()) break;
        it->deltaPosition += e.position - it->position;
        it->position = e.position;
        it->phase = Touch::Phase::Ended;
        if (it == touches_.begin()) {
          pointerUpNow_ = true;
          pointerDelta_ += e.position - pointerPos_;
          pointerPos_ = e.position;
        }
        out.pointer.push_back(e);
        break;
      }
      case InputEvent::Type::KeyDown:
        // Repeated downs of a held key are dropped. A key pressed and released within one frame
        // leaves keysHeld_ but stays in keysDown_, so keyDown still reports the tap.
        if (!keyHeld(e.key)) {
          keysDown_.push_back(e.key);
          keysHeld_.push_back(e.key);
        }
        break;
      case InputEvent::Type::KeyUp:
        keysHeld_.erase(std::remove(keysHeld_.begin(), keysHeld_.end(), e.key), keysHeld_.end());
        break;
      case InputEvent::Type::Text:
        typed_ += e.text;
        break;
      case InputEvent::Type::AppPause:
        out.pause = true;
        break;
      case InputEvent::Type::AppResume:
        out.resume = true;
        break;
      case InputEvent::Type::Quit:
        out.quit = true;
        break;
    }
  }
  return out;
}

}  // namespace rl::engine
