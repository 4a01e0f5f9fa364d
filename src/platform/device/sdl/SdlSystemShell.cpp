#include <SDL.h>

#include "platform/device/LinkOpener.h"
#include "platform/device/SystemShell.h"

namespace rl {

SystemShell& systemShell() {
  static SystemShell shell{
      [](const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; },
      [](const std::string& url) {
#if SDL_VERSION_ATLEAST(2, 0, 14)
        return SDL_OpenURL(url.c_str()) == 0;
#else
        (void)url;
        return false;
#endif
      },
  };
  return shell;
}

namespace {
// Links reach the shell whichever interface asks, so that one recorder sees them all.
class ShellLinkOpener : public LinkOpener {
 public:
  bool openUrl(const std::string& url) override { return systemShell().openUrl && systemShell().openUrl(url); }
};
}  // namespace

LinkOpener& systemLinkOpener() {
  static ShellLinkOpener opener;
  return opener;
}

}  // namespace rl
