// PNG pictures in and out, and the pictures refused before they are decoded.
#include <gtest/gtest.h>

#include "platform/device/PictureCodec.h"

namespace rl {
namespace {

// Pixels differ along both axes, so swapped rows or columns would show. In the 5 by 3 picture the
// top byte runs from 0x10 to 0x71; larger pictures wrap around, which unsigned arithmetic allows.
engine::TexturePtr sample(int w, int h) {
  auto t = std::make_shared<engine::Texture>(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) t->at(x, y) = 0x10000000u * static_cast<uint32_t>(1 + x + y) + 0x00345678u * static_cast<uint32_t>(x + 1);
  return t;
}

// Sets the width and height a PNG's header claims (its checksum then no longer matches).
std::string withClaimedSize(std::string png, uint32_t w, uint32_t h) {
  // After the 8-byte signature come the header chunk's length and type, 4 bytes each, so width
  // starts at 16 and height at 20, high byte first: 30000 becomes 00 00 75 30.
  for (int i = 0; i < 4; ++i) {
    png[static_cast<size_t>(16 + i)] = static_cast<char>(w >> (24 - 8 * i));
    png[static_cast<size_t>(20 + i)] = static_cast<char>(h >> (24 - 8 * i));
  }
  return png;
}

TEST(PictureCodec, APictureComesBackPixelForPixelWithItsAlpha) {
  auto t = sample(5, 3);
  std::string png = encodePng(*t);
  ASSERT_FALSE(png.empty());
  DecodedPicture back = decodePng(png);
  ASSERT_TRUE(back.texture) << back.error;
  EXPECT_EQ(back.texture->width(), 5);
  EXPECT_EQ(back.texture->height(), 3);
  EXPECT_EQ(back.texture->pixels(), t->pixels());
}

TEST(PictureCodec, RefusesWhatIsNoPngOrIsTooBig) {
  const std::string png = encodePng(*sample(40, 20));
  std::string damaged = png;
  // The signature and header chunk end at byte 33, so the size still reads correctly and the
  // refusal has to come from the data.
  for (size_t i = 40; i < damaged.size(); ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
  // limits gives the most bytes, then the longest side in pixels: 39 refuses the 40 by 20 picture
  // and 40 accepts it.
  struct Case { const char* what; std::string bytes; PictureLimits limits; const char* reason; };
  const Case cases[] = {
      {"empty", "", {}, "not a PNG"},
      {"a GIF", "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00", {}, "not a PNG"},
      {"an HTML error page", "<html><body>Not Found</body></html>", {}, "not a PNG"},
      {"cut after the header", png.substr(0, 40), {}, "damaged"},
      {"scrambled data", damaged, {}, "damaged"},
      {"more bytes than allowed", png, {png.size() - 1, 1024}, "bytes is over the limit"},
      {"wider than allowed", png, {1u << 20, 39}, "pixels is over the limit"},
      {"a huge claimed size", withClaimedSize(png, 30000, 30000), {}, "pixels is over the limit"},
      {"no pixels", withClaimedSize(png, 0, 20), {}, "pixels is over the limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedPicture d = decodePng(c.bytes, c.limits);
    EXPECT_FALSE(d.texture);
    // Matching the reason pins the order of the checks: a forged size must be refused as too big
    // before its wrong checksum is noticed.
    EXPECT_NE(d.error.find(c.reason), std::string::npos) << d.error;
  }
  EXPECT_TRUE(decodePng(png, {png.size(), 40}).texture) << "the limits themselves are allowed";
}

}  // namespace
}  // namespace rl
