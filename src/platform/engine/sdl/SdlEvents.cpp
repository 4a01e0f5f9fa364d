/*
 * Turns one SDL event at a time into engine input events, stamped in nanoseconds and placed in
 * pixels from the bottom-left corner. The left mouse button and motion act as finger 0, while
 * touches get small numbers from fingerIdFor(). Keys pass through keyOf(), and those it doesn't
 * know are dropped. Between calls the translator remembers which fingers are down and whether the
 * window is minimized, so events must arrive in order.
 */
#include "platform/engine/sdl/SdlEvents.h"

namespace rl::engine {

namespace {
Key keyOf(SDL_Keycode k) {
  switch (k) {
    case SDLK_k:
      return Key::K;
    case SDLK_ESCAPE:
      return Key::Escape;
    case SDLK_AC_BACK:
      return Key::Back;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Key::Return;
    case SDLK_BACKSPACE:
      return Key::Backspace;
    case SDLK_LEFT:
      return Key::Left;
    case SDLK_RIGHT:
      return Key::Right;
    case SDLK_UP:
      return Key::Up;
    case SDLK_DOWN:
      return Key::Down;
    case SDLK_SPACE:
      return Key::Space;
    case SDLK_F12:
      return Key::F12;
    default:
      return Key::Unknown;
  }
}
}  // namespace

// Maps SDL's finger id to a small number that stays the same from touch down to release. With 1
// and 2 down, lifting 1 frees it, and the next new touch gets 1 again.
int SdlEventTranslator::fingerIdFor(SDL_FingerID id, bool release) {
  auto it = fingers_.find(id);
  int out;
  if (it != fingers_.end()) {
    out = it->second;
  } else {
    // Finger 0 is the mouse; touches take the smallest free number from 1.
    out = 1;
    // Each pass checks one candidate against all held numbers; the break skips ++out, so out stays
    // on the free one.
    for (bool taken = true; taken; ++out) {
      taken = false;
      for (auto& [k, v] : fingers_) taken |= v == out;
      if (!taken) break;
    }
    fingers_[id] = out;
  }
  // Erased only after the number is read, so the up event carries the same id as its down.
  if (release) fingers_.erase(id);
  return out;
}

void SdlEventTranslator::translate(const SDL_Event& e, Input& input, int screenW, int screenH, float pixelScale) {
  // SDL2 stamps events in milliseconds: 5 becomes 5'000'000 ns.
  auto ts = static_cast<int64_t>(e.common.timestamp) * 1'000'000;
  auto push = [&](InputEvent ev) {
    ev.timestampNs = ts;
    input.push(std::move(ev));
  };
  auto mousePos = [&](int x, int y) {
    // Mouse positions are in window units, so they are scaled to pixels before the flip: y = 100
    // at scale 2 on a 1440-pixel screen gives 1240.
    return Vector2{static_cast<float>(x) * pixelScale,
                   static_cast<float>(screenH) - static_cast<float>(y) * pixelScale};
  };
  switch (e.type) {
    case SDL_QUIT:
      push(InputEvent::of(InputEvent::Type::Quit));
      break;
    case SDL_APP_WILLENTERBACKGROUND:
      push(InputEvent::of(InputEvent::Type::AppPause));
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      push(InputEvent::of(InputEvent::Type::AppResume));
      break;
    case SDL_WINDOWEVENT:
      // The flag pairs each resume with an earlier pause; a repeated minimize, or a restore from a
      // maximized window, sends nothing.
      if (e.window.event == SDL_WINDOWEVENT_MINIMIZED && !minimized_) {
        minimized_ = true;
        push(InputEvent::of(InputEvent::Type::AppPause));
      } else if (e.window.event == SDL_WINDOWEVENT_RESTORED && minimized_) {
        minimized_ = false;
        push(InputEvent::of(InputEvent::Type::AppResume));
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      // SDL can also report a touch as a mouse event under this id; letting it through would make
      // one touch act as two fingers.
      if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
        push(InputEvent::down(0, mousePos(e.button.x, e.button.y)));
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
        push(InputEvent::up(0, mousePos(e.button.x, e.button.y)));
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which != SDL_TOUCH_MOUSEID) push(InputEvent::move(0, mousePos(e.motion.x, e.motion.y)));
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Touch coordinates are fractions of the window, so they need no pixelScale: y = 0.25 on 720
      // pixels gives 540.
      Vector2 p{e.tfinger.x * static_cast<float>(screenW), (1 - e.tfinger.y) * static_cast<float>(screenH)};
      int id = fingerIdFor(e.tfinger.fingerId, e.type == SDL_FINGERUP);
      if (e.type == SDL_FINGERDOWN)
        push(InputEvent::down(id, p));
      else if (e.type == SDL_FINGERUP)
        push(InputEvent::up(id, p));
      else
        push(InputEvent::move(id, p));
      break;
    }
    case SDL_KEYDOWN:
      // Tested before the repeat check, so holding the shortcut pastes again with each repeat.
      if (e.key.keysym.sym == SDLK_v && (e.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0) {
        // A paste arrives as typed text; line ends are dropped by the field like typed ones.
        if (std::string text = clipboard ? clipboard() : std::string(); !text.empty())
          push(InputEvent::textInput(std::move(text)));
      } else if (!e.key.repeat) {
        if (Key k = keyOf(e.key.keysym.sym); k != Key::Unknown) push(InputEvent::keyDown(k));
      } else if (e.key.keysym.sym == SDLK_BACKSPACE) {
        push(InputEvent::keyUp(Key::Backspace));  // held backspace repeats
        push(InputEvent::keyDown(Key::Backspace));
      }
      break;
    case SDL_KEYUP:
      if (Key k = keyOf(e.key.keysym.sym); k != Key::Unknown) push(InputEvent::keyUp(k));
      break;
    case SDL_TEXTINPUT:
      push(InputEvent::textInput(e.text.text));
      break;
    default:
      break;
  }
}

}  // namespace rl::engine
