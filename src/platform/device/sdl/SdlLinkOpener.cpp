/*
 * Opens links by handing the address to SDL_OpenURL, whose zero result means success, through one
 * shared object.
 */
#include <SDL.h>

#include "platform/device/LinkOpener.h"

namespace rl {

namespace {
class SdlLinkOpener : public LinkOpener {
 public:
  bool openUrl(const std::string& url) override { return SDL_OpenURL(url.c_str()) == 0; }
};
}  // namespace

LinkOpener& systemLinkOpener() {
  static SdlLinkOpener opener;
  return opener;
}

}  // namespace rl
