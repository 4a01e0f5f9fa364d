#pragma once
// The cross-promotion panel's icon cache: one PNG file per icon address, named after the MD5
// digest of the address, in the folder "GameIcon" below the app's data folder.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/device/AtomicFile.h"
#include "platform/device/PictureCodec.h"

namespace rl::config {

inline constexpr const char* kIconFolder = "GameIcon";
// Icons above these are refused, downloaded or cached.
inline constexpr PictureLimits kIconLimits{512u * 1024, 1024};

// The MD5 digest (RFC 1321) of the UTF-8 bytes as 32 lower-case hexadecimal digits.
std::string Md5Sum(std::string_view text);
// The cache file name of an icon address.
std::string iconFileName(std::string_view iconUrl);
// The path of `filename` in the sub-folder `dic` of the cache's base folder, which is created
// when missing (a failure is logged; writing there will then fail too).
std::filesystem::path PathForFile(const std::string& filename, const std::string& dic);
// Writes a new file (replacing an old one) without ever leaving half of one behind.
IoStatus SaveNativeFile(std::string_view bytes, const std::filesystem::path& path);
IoStatus ReadFile(const std::filesystem::path& path, std::string& bytes);
// The cached icon decoded; on any error (missing, unreadable, not a picture, too big) the
// error is logged and the texture is null.
engine::TexturePtr GetNativeFile(const std::string& filename);

}  // namespace rl::config
