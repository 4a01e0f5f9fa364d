#pragma once
// Translation of SDL events into the engine's queued input events.

#include <SDL.h>

#include <functional>
#include <map>
#include <string>

#include "platform/engine/Input.h"

namespace rl::engine {

class SdlEventTranslator {
 public:
  // Where a paste (Ctrl+V, or Cmd+V) takes its text from; the system clipboard by default.
  std::function<std::string()> clipboard = [] {
    std::string text;
    if (char* c = SDL_GetClipboardText()) {
      text = c;
      SDL_free(c);
    }
    return text;
  };

  // Pushes what the event means onto the input queue; screenH flips y to a bottom-left origin.
  void translate(const SDL_Event& e, Input& input, int screenW, int screenH, float pixelScale);

 private:
  int fingerIdFor(SDL_FingerID id, bool release);
  std::map<SDL_FingerID, int> fingers_;
  bool minimized_ = false;
};

}  // namespace rl::engine
