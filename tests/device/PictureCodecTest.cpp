// Pictures in and out, and the pictures refused before a pixel buffer is allocated.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include "platform/device/PictureCodec.h"
#include "support/ZeroPng.h"

namespace rl {
namespace {

using testing::zeroPng;

// Gives neighbouring pixels different values in all four bytes, so swapped channels or rows would
// show. The pixel at (0, 0) is 0x10345678 and the one at (4, 2) is 0x7105B058. In larger pictures
// the unsigned sums wrap around, which is harmless here.
engine::TexturePtr sample(int w, int h) {
  auto t = std::make_shared<engine::Texture>(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      t->at(x, y) = 0x10000000u * static_cast<uint32_t>(1 + x + y) + 0x00345678u * static_cast<uint32_t>(x + 1);
  return t;
}

// Sets the width and height a PNG's header claims (its checksum then no longer matches).
std::string withClaimedSize(std::string png, uint32_t w, uint32_t h) {
  // A PNG starts with an 8-byte signature, then 4 bytes of length and 4 of chunk type, so the
  // width sits at bytes 16 to 19 and the height at 20 to 23. Both are stored high byte first:
  // 30000 becomes 00 00 75 30. The input must hold at least 24 bytes.
  for (int i = 0; i < 4; ++i) {
    png[static_cast<size_t>(16 + i)] = static_cast<char>(w >> (24 - 8 * i));
    png[static_cast<size_t>(20 + i)] = static_cast<char>(h >> (24 - 8 * i));
  }
  return png;
}

// A w x h JPEG of one flat colour, as a camera or a web site would send it.
std::string flatJpeg(int w, int h, Uint8 r, Uint8 g, Uint8 b) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
  // An empty string is the sign of failure here and below, so callers check for it before they use
  // the picture.
  if (!s) return {};
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, r, g, b));
  // The writer works straight in this fixed buffer of 65536 bytes, which must not be resized until
  // the encoder is done. A picture that needs more room makes the save fail.
  std::string out(1 << 16, '\0');
  SDL_RWops* rw = SDL_RWFromMem(out.data(), static_cast<int>(out.size()));
  const bool ok = rw && IMG_SaveJPG_RW(s, rw, /*freedst=*/0, 95) == 0;
  // The stream position is the number of bytes written, so it has to be read before the stream is
  // closed; that is why the save is told not to close it.
  out.resize(ok ? static_cast<size_t>(SDL_RWtell(rw)) : 0);
  if (rw) SDL_RWclose(rw);
  SDL_FreeSurface(s);
  return out;
}

// The start of a JPEG up to a baseline frame header claiming w x h, and no image data.
std::string jpegClaiming(uint16_t w, uint16_t h) {
  // The explicit length is needed because the bytes contain zeros, at which a plain C string would
  // end.
  std::string j("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
  j += std::string("\xFF\xC0\x00\x0B\x08", 5);
  // A JPEG frame header gives the height before the width, each as two bytes with the high one
  // first. For 30000 that is 75 30.
  j += {static_cast<char>(h >> 8), static_cast<char>(h & 0xFF), static_cast<char>(w >> 8), static_cast<char>(w & 0xFF)};
  j += std::string("\x01\x01\x11\x00", 4);
  return j;
}

TEST(PictureCodec, APictureComesBackPixelForPixelWithItsAlpha) {
  auto t = sample(5, 3);
  // Encoding and decoding are checked as a pair: the pixels must match exactly, which a lossless
  // format allows.
  std::string png = encodePng(*t);
  ASSERT_FALSE(png.empty());
  DecodedPicture back = decodePicture(png);
  ASSERT_TRUE(back.texture) << back.error;
  EXPECT_EQ(back.texture->width(), 5);
  EXPECT_EQ(back.texture->height(), 3);
  EXPECT_EQ(back.texture->pixels(), t->pixels());
}

TEST(PictureCodec, PicturesWithinTheLimitsDecodeAtTheirSize) {
  const std::string png = encodePng(*sample(40, 20));
  const std::string jpeg = flatJpeg(24, 16, 200, 40, 30);
  ASSERT_FALSE(jpeg.empty()) << IMG_GetError();
  struct Case {
    const char* what;
    std::string bytes;
    PictureLimits limits;
    int w, h;
  };
  // The limits are inclusive. The second case allows exactly the file's own size and a side of 40
  // for a picture 40 wide; the third has 2048 x 512 = 1048576 pixels under the default limits.
  const Case cases[] = {
      {"a JPEG", jpeg, {}, 24, 16},
      {"a PNG at the byte and side limits themselves", png, {png.size(), 40}, 40, 20},
      {"a PNG of as many pixels as allowed, as wide as allowed", zeroPng(2048, 512), {}, 2048, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedPicture d = decodePicture(c.bytes, c.limits);
    ASSERT_TRUE(d.texture) << d.error;
    EXPECT_EQ(d.texture->width(), c.w);
    EXPECT_EQ(d.texture->height(), c.h);
  }
  // A flat JPEG comes back near its colour, opaque: its channels are in the texture's order.
  const Color c = engine::Texture::unpack(decodePicture(jpeg).texture->at(12, 8));
  // JPEG is lossy, so each channel may be off by 0.03, about 7 steps of 255. Green and blue differ
  // by 10 steps, so even swapping those two would fail.
  EXPECT_NEAR(c.r, 200 / 255.0, 0.03);
  EXPECT_NEAR(c.g, 40 / 255.0, 0.03);
  EXPECT_NEAR(c.b, 30 / 255.0, 0.03);
  EXPECT_EQ(c.a, 1.0f);
}

TEST(PictureCodec, RefusesWhatIsNoPictureIsDamagedOrIsTooBig) {
  const std::string png = encodePng(*sample(40, 20));
  std::string damaged = png;
  // The first 40 bytes stay intact so that the signature and header still parse and the damage is
  // met in what follows. XOR with a non-zero value changes each byte it touches.
  for (size_t i = 40; i < damaged.size(); ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
  const std::string jpeg = flatJpeg(24, 16, 10, 20, 30);
  // Makes sure the JPEG was encoded at all and is long enough for the cuts at 20 bytes and at half
  // its length to remove real data.
  ASSERT_GT(jpeg.size(), 200u);
  std::string overrun = jpegClaiming(16, 16);
  // This is the low byte of the segment's length, raised from 16 to 127. The segment starts at
  // offset 4 and the whole string is 33 bytes long.
  overrun[5] = '\x7F';  // the first segment runs past the end
  struct Case {
    const char* what;
    std::string bytes;
    PictureLimits limits;
    const char* reason;
  };
  // The reasons also pin the order of the checks. A PNG with a rewritten size has a wrong
  // checksum, yet must be refused for its size, so the size is judged first. The limit cases sit
  // one step over: one byte too few, a side of 39 for a width of 40, and 2048 x 513 = 1050624
  // pixels against the 1048576 accepted above.
  const Case cases[] = {
      {"empty", "", {}, "not a PNG or JPEG"},
      {"a GIF",
       "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00",
       {},
       "not a PNG or JPEG"},
      {"an HTML error page", "<html><body>Not Found</body></html>", {}, "not a PNG or JPEG"},
      {"a PNG cut inside its header", png.substr(0, 20), {}, "damaged PNG picture: no header"},
      {"a PNG cut after its header", png.substr(0, 40), {}, "damaged PNG"},
      {"a PNG whose data ends early", zeroPng(64, 64, 6, 10), {}, "damaged PNG"},
      {"scrambled PNG data", damaged, {}, "damaged PNG"},
      {"more bytes than allowed", png, {png.size() - 1, 1024}, "bytes is over the limit"},
      {"wider than allowed", png, {1u << 20, 39}, "pixels is over the limit"},
      {"a huge claimed size", withClaimedSize(png, 30000, 30000), {}, "pixels is over the limit"},
      {"a decompression bomb of 30000x30000", zeroPng(30000, 30000, 0, 4), {}, "pixels is over the limit"},
      {"62 KB inflating to 8000x8000", zeroPng(8000, 8000), {}, "pixels is over the limit"},
      {"each side allowed, too many pixels in all", zeroPng(2048, 513, 0, 1), {}, "pixels is over the limit"},
      {"no pixels", withClaimedSize(png, 0, 20), {}, "pixels is empty"},
      {"a JPEG claiming 30000x30000", jpegClaiming(30000, 30000), {}, "pixels is over the limit"},
      {"a JPEG with no pixels", jpegClaiming(16, 0), {}, "pixels is empty"},
      {"a JPEG cut before its frame", jpeg.substr(0, 20), {}, "damaged JPEG"},
      {"a JPEG whose segment runs past its end", overrun, {}, "damaged JPEG"},
      {"a JPEG cut inside its data", jpeg.substr(0, jpeg.size() / 2), {}, "damaged JPEG"},
      {"a JPEG header and no data", jpegClaiming(16, 16), {}, "damaged JPEG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedPicture d = decodePicture(c.bytes, c.limits);
    EXPECT_FALSE(d.texture);
    // Looks for a part of the message, so the decoder may add numbers or details around it.
    EXPECT_NE(d.error.find(c.reason), std::string::npos) << d.error;
  }
}

}  // namespace
}  // namespace rl
