/*
 * Keeps icons on disk under names derived from their addresses, so the same address leads to the
 * same file. PathForFile turns a name into a path and creates the folder on the way;
 * SaveNativeFile writes there, and GetNativeFile checks the size, reads and decodes.
 */
#include "config/IconCache.h"

#include "config/ConfigEnvironment.h"
#include "platform/device/DataDir.h"
#include "platform/device/Digest.h"

namespace rl::config {

namespace fs = std::filesystem;

std::string Md5Sum(std::string_view text) { return md5Hex(text); }

std::string iconFileName(std::string_view iconUrl) { return Md5Sum(iconUrl) + ".png"; }

fs::path PathForFile(const std::string& filename, const std::string& dic) {
  // Below the app's own folder on every platform: the folder above it is shared with other apps.
  fs::path base = environment().iconFolderBase.empty() ? DataDir::path() : environment().iconFolderBase;
  fs::path folder = base / dic;
  std::error_code ec;
  // An error from creating the folder counts only if the folder is still not there afterwards. The
  // path is returned in either case.
  if (!fs::is_directory(folder, ec)) {
    // The data folder itself is made owner-only, as it holds the credential key.
    if (IoStatus s = DataDir::ensure(base); !s)
      logLine("cannot create the icon folder: " + s.error);
    else if (fs::create_directory(folder, ec); ec && !fs::is_directory(folder))
      logLine("cannot create the icon folder " + folder.string() + ": " + ec.message());
  }
  return folder / filename;
}

IoStatus SaveNativeFile(std::string_view bytes, const fs::path& path) { return writeFileAtomic(path, bytes, 0644); }

IoStatus ReadFile(const fs::path& path, std::string& bytes) {
  bool missing = false;
  IoStatus s = readWholeFile(path, bytes, missing);
  // readWholeFile can report success with missing set; without this, GetNativeFile would go on to
  // decode bytes that came from no file.
  if (s && missing) return IoStatus::fail(path.string() + " does not exist");
  return s;
}

engine::TexturePtr GetNativeFile(const std::string& filename) {
  fs::path path = PathForFile(filename, kIconFolder);
  std::error_code ec;
  // Checked before reading, so an oversized file is not loaded: 524288 bytes pass, 524289 do not.
  // If the size cannot be had, ReadFile below reports the reason.
  if (auto size = fs::file_size(path, ec); !ec && size > kIconLimits.maxBytes) {
    logLine("cannot use the cached icon " + path.string() + ": " + std::to_string(size) + " bytes is over the limit");
    return nullptr;
  }
  std::string bytes;
  if (IoStatus s = ReadFile(path, bytes); !s) {
    logLine("cannot read the cached icon " + path.string() + ": " + s.error);
    return nullptr;
  }
  DecodedPicture d = decodePicture(bytes, kIconLimits);
  if (!d.texture) logLine("cannot use the cached icon " + path.string() + ": " + d.error);
  return d.texture;
}

}  // namespace rl::config
