#pragma once
// Picks and builds a backend. The only engine header the app needs to start one; it names no
// platform library, so the app and the game stay off SDL.

#include <memory>
#include <string>

#include "platform/engine/Backend.h"

namespace rl::engine {

struct BackendOptions {
  bool headless = false;
  int width = 1280, height = 720;        // window or offscreen size in pixels
  int left = -1, top = -1;               // the window's place on the screen; -1: centred
  int64_t headlessFrameNs = 16'666'667;  // the fixed frame step of headless runs
  std::string title = "Rackline";
};

// Builds the backend the options ask for. A windowed request on a machine without a display
// falls back to headless; `note` then says so.
std::unique_ptr<Backend> makeBackend(const BackendOptions& options, std::string* note = nullptr);

// Whether a window can be opened here (a display is reachable).
bool displayAvailable();

}  // namespace rl::engine
