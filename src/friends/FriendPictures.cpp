#include "friends/FriendPictures.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "accounts/AccountsEnvironment.h"

namespace rl::menu {

using engine::Texture;
using engine::TexturePtr;

namespace {

// Big enough for a long friends list, small enough that a huge one cannot fill memory.
constexpr std::size_t kCacheEntries = 1024;

std::map<std::string, TexturePtr>& cache() {
  static std::map<std::string, TexturePtr> pictures;
  return pictures;
}

// `r` is the distance from the centre in radii and `px` the diameter, so the product is the
// distance to the rim in pixels. With px = 96, r = 0.99 gives 0.48.
float smoothEdge(float r, float px) {
  // One pixel of fade at the rim.
  return std::clamp((1.0f - r) * px * 0.5f, 0.0f, 1.0f);
}

// `u` and `v` run from 0 to 1 across the picture. Texel centres lie at half positions, hence the
// 0.5: in a picture 4 wide, u = 0.5 gives x = 1.5, an even mix of texels 1 and 2. The clamps
// repeat the border texels at the edges.
Color sampleBilinear(const Texture& t, float u, float v) {
  const float x = std::clamp(u * t.width() - 0.5f, 0.0f, static_cast<float>(t.width() - 1));
  const float y = std::clamp(v * t.height() - 0.5f, 0.0f, static_cast<float>(t.height() - 1));
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  const int x1 = std::min(x0 + 1, t.width() - 1), y1 = std::min(y0 + 1, t.height() - 1);
  const float fx = x - x0, fy = y - y0;
  Color top = Color::lerp(Texture::unpack(t.at(x0, y0)), Texture::unpack(t.at(x1, y0)), fx);
  Color bottom = Color::lerp(Texture::unpack(t.at(x0, y1)), Texture::unpack(t.at(x1, y1)), fx);
  return Color::lerp(top, bottom, fy);
}

}  // namespace

// Each axis is scaled by itself, so a 200 by 100 source is squeezed into the square, not cropped.
// A source without pixels gives a texture of the asked size, not null.
TexturePtr roundFriendPicture(const Texture& source, int px) {
  auto out = std::make_shared<Texture>(px, px);
  if (source.width() <= 0 || source.height() <= 0) return out;
  const float c = px * 0.5f;
  for (int y = 0; y < px; ++y)
    for (int x = 0; x < px; ++x) {
      const float fx = (x + 0.5f - c) / c, fy = (y + 0.5f - c) / c;
      const float r = std::sqrt(fx * fx + fy * fy);
      Color col = sampleBilinear(source, (x + 0.5f) / px, (y + 0.5f) / px);
      // Multiplied, so transparent parts of the source stay transparent inside the circle.
      col.a *= smoothEdge(r, static_cast<float>(px));
      out->set(x, y, col);
    }
  out->touch();
  return out;
}

TexturePtr friendPlaceholder(const std::string& key, int px) {
  static const Color kHues[] = {Color::rgb255(74, 144, 226),  Color::rgb255(232, 110, 76), Color::rgb255(92, 184, 116),
                                Color::rgb255(170, 110, 220), Color::rgb255(236, 168, 52), Color::rgb255(60, 176, 190),
                                Color::rgb255(222, 92, 140),  Color::rgb255(120, 134, 160)};
  std::size_t h = 1469598103934665603ull;
  // Unsigned overflow wraps, as the mixing needs; nothing random goes in, so a friend keeps the
  // colour from one run to the next.
  for (unsigned char ch : key) h = (h ^ ch) * 1099511628211ull;
  const std::size_t hue = h % (sizeof kHues / sizeof kHues[0]);
  static std::map<std::pair<std::size_t, int>, TexturePtr> painted;
  // One texture for each hue and size, shared by the friends who land on it, so callers must not
  // paint on it. The reference stays valid until the return fills it, since map nodes do not move.
  auto& slot = painted[{hue, px}];
  if (slot) return slot;
  const Color base = kHues[hue];
  const Color dark{base.r * 0.62f, base.g * 0.62f, base.b * 0.62f, 1};
  auto t = std::make_shared<Texture>(px, px);
  const float c = px * 0.5f;
  for (int y = 0; y < px; ++y)
    for (int x = 0; x < px; ++x) {
      // fx + fy goes from about -1.41 at the top left rim to 1.41 at the bottom right, which the
      // blend below maps to 0.005 and 0.995.
      const float fx = (x + 0.5f - c) / c, fy = (y + 0.5f - c) / c;
      const float r = std::sqrt(fx * fx + fy * fy);
      // Lit from the top left, like the balls and the buttons.
      Color col =
          Color::lerp(Color::lerp(base, Color::white(), 0.18f), dark, std::clamp((fx + fy) * 0.35f + 0.5f, 0.0f, 1.0f));
      col.a = smoothEdge(r, static_cast<float>(px));
      t->set(x, y, col);
    }
  t->touch();
  return slot = t;
}

std::string friendInitial(const std::string& name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (std::isspace(c)) continue;
    if (c < 0x80) return std::string(1, static_cast<char>(std::toupper(c)));
    // A letter beyond ASCII: the whole UTF-8 sequence.
    std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // substr stops at the end of the name, so a sequence cut short cannot read past it.
    return name.substr(i, len);
  }
  return "?";
}

void FriendPictures::load(const std::string& url, Done done) {
  if (url.empty()) {
    if (done) done(nullptr);
    return;
  }
  if (auto it = cache().find(url); it != cache().end()) {
    if (done) done(it->second);
    return;
  }
  // The caller is queued before the download starts, so an answer that comes at once still finds
  // it.
  auto& waiters = waiting_[url];
  waiters.push_back(std::move(done));
  if (waiters.size() > 1) return;  // its download is on the way
  auto finish = [this, url](TexturePtr tex) {
    // The list is taken out before anyone is called: a callback may then load the same address
    // again without disturbing the walk below.
    auto node = waiting_.extract(url);
    if (tex) {
      // A full cache is dropped whole; pictures still on show live on through their shared
      // pointers.
      if (cache().size() >= kCacheEntries) cache().clear();
      cache()[url] = tex;
    }
    if (node.empty()) return;
    for (auto& d : node.mapped())
      if (d) d(tex);
  };
  downloads_.download(
      url,
      [finish, url](const std::string& bytes) {
        DecodedPicture p = decodePicture(bytes, kFriendPictureLimits);
        if (!p.texture) {
          accounts::log("A friend's picture is refused: " + p.error);
          finish(nullptr);
          return;
        }
        finish(roundFriendPicture(*p.texture, kFriendPicturePixels));
      },
      [finish](const services::ServiceError& e) {
        accounts::log("Error downloading a friend's picture: " + e.message);
        finish(nullptr);
      });
}

void FriendPictures::clearCache() { cache().clear(); }

}  // namespace rl::menu
