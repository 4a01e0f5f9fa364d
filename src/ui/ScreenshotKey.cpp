#include "ui/ScreenshotKey.h"

#include <spdlog/spdlog.h>

#include <charconv>

#include "platform/device/DataDir.h"
#include "platform/engine/Engine.h"

namespace rl {

std::string ScreenshotKey::fileName(int w, int h, double seconds) {
  // Shortest text that reads back as the same float, as the engine's own time is a float.
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, static_cast<float>(seconds));
  return std::to_string(w) + "x" + std::to_string(h) + "_" + std::string(buf, res.ptr) + ".png";
}

void ScreenshotKey::update() {
  engine::Engine& e = engine();
  if (!e.input().keyDown(engine::Key::K)) return;
  // The writable data folder: a bundle's own folder is read-only on the devices we ship to.
  auto folder = DataDir::path();
  spdlog::error("{}", folder.string());
  if (!DataDir::ensure(folder)) return;
  e.captureScreenshot((folder / fileName(e.screenWidth(), e.screenHeight(), e.time())).string());
}

}  // namespace rl
