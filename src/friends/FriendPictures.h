#pragma once
// Friends' pictures: downloaded once per address and kept for the process, shown round, with a
// generated placeholder in the friend's own colour until the download has arrived.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/PictureCodec.h"
#include "platform/engine/Texture.h"
#include "platform/services/HttpTransport.h"
#include "platform/services/RemoteSettingsClient.h"

namespace rl::menu {

// Pictures above these are refused before a pixel is decoded.
inline constexpr PictureLimits kFriendPictureLimits{512u * 1024, 1024};
inline constexpr int kFriendPicturePixels = 96;

// The whole picture scaled into px x px inside a circle with a soft edge.
engine::TexturePtr roundFriendPicture(const engine::Texture& source, int px);
// A disc in a colour picked from `key` (the friend's id), the same for the same key.
engine::TexturePtr friendPlaceholder(const std::string& key, int px);
// The first letter of a name, upper case, for the placeholder ("?" for none).
std::string friendInitial(const std::string& name);

class FriendPictures {
 public:
  using Done = std::function<void(engine::TexturePtr)>;  // null when it failed

  explicit FriendPictures(services::HttpTransport& http) : downloads_(http) {}
  // The round picture of `url`: at once from the cache, else after one download shared by
  // every caller waiting for the same address. Failures are logged and not cached.
  void load(const std::string& url, Done done);
  // The process-wide cache, for tests that start from nothing.
  static void clearCache();

 private:
  services::WebDownloads downloads_;
  std::map<std::string, std::vector<Done>> waiting_;
};

}  // namespace rl::menu
