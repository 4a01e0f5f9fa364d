#pragma once
// The system's clipboard and its way of opening a web address (the browser or the store app).
// One process-wide instance, the one thing that opens links (systemLinkOpener() goes through it);
// a test puts a recorder in its place, so no browser ever opens.

#include <functional>
#include <string>

namespace rl {

struct SystemShell {
  std::function<bool(const std::string& text)> copyText;  // false: the clipboard refused it
  std::function<bool(const std::string& url)> openUrl;    // false: nothing could open it
};

// The SDL clipboard and SDL_OpenURL unless something else was installed.
SystemShell& systemShell();

}  // namespace rl
