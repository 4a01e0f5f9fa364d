#pragma once
// Translation of SDL events into the engine's queued input events.

#include <SDL.h>

#include <map>

#include "platform/engine/Input.h"

namespace rl::engine {

class SdlEventTranslator {
 public:
  // Pushes what the event means onto the input queue; screenH flips y to a bottom-left origin.
  void translate(const SDL_Event& e, Input& input, int screenW, int screenH, float pixelScale);

 private:
  int fingerIdFor(SDL_FingerID id, bool release);
  std::map<SDL_FingerID, int> fingers_;
  bool minimized_ = false;
};

}  // namespace rl::engine
