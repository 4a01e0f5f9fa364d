// The window's events as the engine's input: a flipped y, the mouse as finger 0, touches as
// small finger numbers, minimising as a pause.
#include <gtest/gtest.h>

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/sdl/SdlEvents.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/Text.h"

namespace rl::engine {
namespace {

// Feeds hand-made SDL events to the translator and checks what the engine's input or its
// components report. The order is the same throughout: send events, run a frame, then read. The
// translator remembers which touches are down and whether the app is paused, so every test starts
// with a new one. The clipboard test builds its own engine, because it also has to record the
// requests for an on-screen keyboard.
struct Translated {
  NullBackend backend{800, 600};
  Engine engine{backend};
  SdlEventTranslator t;
  void send(const SDL_Event& e) { t.translate(e, engine.input(), 800, 600, 1.0f); }
};

// The default for which stands for a real mouse; passing SDL_TOUCH_MOUSEID marks the event as one
// SDL derived from a touch.
SDL_Event mouseButton(Uint32 type, int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  e.button.which = which;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = x;
  e.button.y = y;
  return e;
}

// SDL gives touch positions as fractions of the window, unlike the mouse, which comes in pixels.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

TEST(SdlEvents, MouseIsFingerZeroWithTheOriginAtTheBottom) {
  Translated w;
  w.send(mouseButton(SDL_MOUSEBUTTONDOWN, 100, 50));
  w.engine.frame();
  ASSERT_EQ(w.engine.input().touchCount(), 1);
  EXPECT_EQ(w.engine.input().touch(0).fingerId, 0);
  EXPECT_FLOAT_EQ(w.engine.input().pointerPosition().x, 100);
  // SDL counts y from the top and the engine from the bottom: 600 - 50 = 550.
  EXPECT_FLOAT_EQ(w.engine.input().pointerPosition().y, 550);
  // A mouse event that SDL made up from a touch is not a second pointer.
  w.send(mouseButton(SDL_MOUSEBUTTONDOWN, 300, 300, SDL_TOUCH_MOUSEID));
  w.send(mouseButton(SDL_MOUSEBUTTONUP, 120, 60));
  w.engine.frame();
  EXPECT_TRUE(w.engine.input().pointerUp());
  // Measured from the press at 100 to the release at 120. Had the touch-made press at 300 counted,
  // the step would not be 20. In y the pointer goes from 550 to 540, hence -10.
  EXPECT_FLOAT_EQ(w.engine.input().pointerDelta().x, 20);
  EXPECT_FLOAT_EQ(w.engine.input().pointerDelta().y, -10);
}

TEST(SdlEvents, TouchesTakeTheSmallestFreeFingerNumbers) {
  Translated w;
  w.send(finger(SDL_FINGERDOWN, 9001, 0.25f, 0.25f));
  w.send(finger(SDL_FINGERDOWN, 77, 0.5f, 0.5f));
  w.engine.frame();
  ASSERT_EQ(w.engine.input().touchCount(), 2);
  // Numbering starts at 1 because 0 belongs to the mouse; the large SDL ids never reach the game.
  EXPECT_EQ(w.engine.input().touch(0).fingerId, 1);
  EXPECT_EQ(w.engine.input().touch(1).fingerId, 2);
  // 0.25 of 800 is 200; in y, 0.25 of 600 is 150 from the top, which is 450 from the bottom.
  EXPECT_FLOAT_EQ(w.engine.input().touch(0).position.x, 200);
  EXPECT_FLOAT_EQ(w.engine.input().touch(0).position.y, 450);
  w.send(finger(SDL_FINGERUP, 9001, 0.25f, 0.25f));
  w.send(finger(SDL_FINGERDOWN, 5, 0.75f, 0.75f));  // reuses number 1
  // Two frames, so that the lifted finger has left the list when the touches are counted.
  w.engine.frame();
  w.engine.frame();
  ASSERT_EQ(w.engine.input().touchCount(), 2);
  // The index in the list is not the finger number: the touch still held comes first, and the new
  // one follows it although its number is lower.
  EXPECT_EQ(w.engine.input().touch(0).fingerId, 2);
  EXPECT_EQ(w.engine.input().touch(1).fingerId, 1);
}

TEST(SdlEvents, MinimisingPausesAndRestoringResumesOnce) {
  struct Pauses : Component {
    std::vector<bool> seen;
    void onApplicationPause(bool p) override { seen.push_back(p); }
  };
  Translated w;
  auto* p = w.engine.createObject("app")->addComponent<Pauses>();
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_MINIMIZED;
  w.send(e);
  w.send(e);  // a second minimise is not a second pause
  w.engine.frame();
  e.window.event = SDL_WINDOWEVENT_RESTORED;
  w.send(e);
  w.engine.frame();
  // The exact list is compared, so a repeated or missing notification fails as well as a wrong
  // one.
  EXPECT_EQ(p->seen, (std::vector<bool>{true, false}));
}

TEST(SdlEvents, CtrlVPastesTheClipboardIntoTheFieldThatAskedForTheKeyboard) {
  struct KeyboardBackend : NullBackend {
    using NullBackend::NullBackend;
    std::vector<bool> keyboard;  // on-screen keyboard requests
    void setTextInput(bool on) override { keyboard.push_back(on); }
  } backend{800, 600};
  Engine engine{backend};
  SdlEventTranslator t;
  // Stands in for the system clipboard, so the result does not depend on the machine; the trailing
  // line end is there to be dropped.
  t.clipboard = [] { return std::string("ann@b.co\n"); };
  // Half the view height is 3 units, so 600 pixels show 6 units, or 100 pixels per unit. The
  // field's 4 by 1 area then covers 400 by 100 pixels around the window's centre.
  engine.createObject("cam")->addComponent<Camera>()->orthographicSize = 3;
  GameObject* g = engine.createObject("Email");
  g->hitArea = HitArea::rect(4, 1);
  auto* field = g->addComponent<InputField>();
  field->textComponent = engine.createObject("Text", g)->addComponent<Text>();
  // Press and release at the window's centre, pushed straight into the input, make the click that
  // focuses the field.
  engine.input().push(InputEvent::down(0, {400, 300}));
  engine.input().push(InputEvent::up(0, {400, 300}));
  engine.frame();
  ASSERT_TRUE(field->isFocused());
  EXPECT_EQ(backend.keyboard, (std::vector<bool>{true}));

  auto key = [](SDL_Keycode k, Uint16 mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    e.key.keysym.mod = mod;
    return e;
  };
  t.translate(key(SDLK_v, KMOD_LCTRL), engine.input(), 800, 600, 1.0f);
  t.translate(key(SDLK_v, KMOD_NONE), engine.input(), 800, 600, 1.0f);  // a plain v types through SDL_TEXTINPUT
  engine.frame();
  EXPECT_EQ(field->text, "ann@b.co") << "the line end is dropped";
  // The right GUI key pastes as Ctrl does. Return follows in the same frame, so the paste must be
  // handled first or the text would be lost to a field no longer in edit.
  t.translate(key(SDLK_v, KMOD_RGUI), engine.input(), 800, 600, 1.0f);
  t.translate(key(SDLK_RETURN, KMOD_NONE), engine.input(), 800, 600, 1.0f);
  engine.frame();
  EXPECT_EQ(field->text, "ann@b.coann@b.co");
  EXPECT_FALSE(field->isFocused()) << "Return ends the edit";
  // One request to show the keyboard and one to hide it; the pastes in between cause none.
  EXPECT_EQ(backend.keyboard, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace rl::engine
