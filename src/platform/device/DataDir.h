#pragma once
// The app's user data folder, the only place the game writes files.

#include <filesystem>

#include "platform/device/AtomicFile.h"

namespace rl {

class DataDir {
 public:
  DataDir() = delete;

  // The folder in use: the override when one is set, else $XDG_DATA_HOME/rackline
  // (only if that variable holds an absolute path), else ~/.local/share/rackline.
  // Does not create it.
  static std::filesystem::path path();

  // Makes `folder` the data folder (the game's --data-dir option, tests). An empty
  // path goes back to the default. Set it before the device stores are first used.
  static void setOverride(std::filesystem::path folder);

  // Creates `folder` if missing: parents with the usual mode, the folder itself 0700
  // since it holds the credential key. An existing folder is left as it is.
  static IoStatus ensure(const std::filesystem::path& folder);
  static IoStatus ensure() { return ensure(path()); }
};

}  // namespace rl
