/*
 * Works out where user data lives and creates that folder on request. path() decides afresh on
 * each call, so a new override or environment value shows in the next call, while a caller that
 * kept an earlier result is unaffected. ensure() returns file system errors as an IoStatus.
 */
#include "platform/device/DataDir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace rl {

namespace fs = std::filesystem;

namespace {

fs::path& overridePath() {
  static fs::path folder;
  return folder;
}

fs::path homeFolder() {
  // An unset, empty or relative HOME falls through to the user database; the working directory is
  // the last resort.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return fs::current_path();
}

}  // namespace

fs::path DataDir::path() {
  if (!overridePath().empty()) return overridePath();
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    return fs::path(xdg) / "rackline";
  }
  return homeFolder() / ".local" / "share" / "rackline";
}

void DataDir::setOverride(fs::path folder) { overridePath() = std::move(folder); }

IoStatus DataDir::ensure(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return {};
  if (fs::exists(folder, ec)) return IoStatus::fail("data folder " + folder.string() + " is not a folder");
  // A bare name such as "data" has an empty parent, so there is nothing to create above it.
  if (const fs::path parent = folder.parent_path(); !parent.empty()) {
    fs::create_directories(parent, ec);
    if (ec) return IoStatus::fail("cannot create " + parent.string() + ": " + ec.message());
  }
  // EEXIST passes because another process may create the path after the checks above; the test
  // below then confirms that it is a folder.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return IoStatus::fail("cannot create data folder " + folder.string() + ": " + std::strerror(errno));
  }
  if (!fs::is_directory(folder, ec)) return IoStatus::fail("data folder " + folder.string() + " is not a folder");
  return {};
}

}  // namespace rl
