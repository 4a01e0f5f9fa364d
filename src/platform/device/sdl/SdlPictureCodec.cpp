#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "platform/device/PictureCodec.h"

namespace rl {

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Each byte is widened before its shift, so a high first byte cannot overflow a signed int. Bytes
// 00 00 04 00 give 1024.
std::uint32_t bigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Walks a JPEG's segments from its start to the frame header, as the decoder does, and reads the
// size from there. Empty when found, else why not.
std::string jpegSize(const unsigned char* b, std::size_t n, std::uint32_t& w, std::uint32_t& h) {
  std::size_t at = 2;  // after the start-of-image marker
  for (;;) {
    if (at >= n || b[at] != 0xFF) return "no frame header";
    while (at < n && b[at] == 0xFF) ++at;  // fill bytes
    if (at >= n) return "no frame header";
    const unsigned char marker = b[at++];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // markers without a segment
    // Image data, a second start or the end before any frame header.
    if (marker == 0x00 || marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return "no frame header";
    if (at + 2 > n) return "cut short";
    const std::size_t length = (std::size_t{b[at]} << 8) | b[at + 1];
    if (length < 2 || at + length > n) return "cut short";
    // Start-of-frame markers: C0 to CF, but for the table markers C4, C8 and CC.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (length < 8) return "cut short";
      h = (std::uint32_t{b[at + 3]} << 8) | b[at + 4];
      w = (std::uint32_t{b[at + 5]} << 8) | b[at + 6];
      return {};
    }
    at += length;
  }
}

// SDL has no growable memory stream; IMG_SavePNG_RW writes through this one into a string.
struct StringSink {
  std::string bytes;
  // Next write position; after a seek it may lie before or beyond the end of `bytes`.
  std::size_t at = 0;
};

Sint64 sinkSize(SDL_RWops* rw) {
  return static_cast<Sint64>(static_cast<StringSink*>(rw->hidden.unknown.data1)->bytes.size());
}
Sint64 sinkSeek(SDL_RWops* rw, Sint64 offset, int whence) {
  auto* s = static_cast<StringSink*>(rw->hidden.unknown.data1);
  Sint64 base = whence == RW_SEEK_SET   ? 0
                : whence == RW_SEEK_CUR ? static_cast<Sint64>(s->at)
                                        : static_cast<Sint64>(s->bytes.size());
  if (base + offset < 0) return -1;
  s->at = static_cast<std::size_t>(base + offset);
  return static_cast<Sint64>(s->at);
}
size_t sinkRead(SDL_RWops*, void*, size_t, size_t) { return 0; }
size_t sinkWrite(SDL_RWops* rw, const void* data, size_t size, size_t count) {
  auto* s = static_cast<StringSink*>(rw->hidden.unknown.data1);
  std::size_t n = size * count;
  if (s->bytes.size() < s->at + n) s->bytes.resize(s->at + n);
  std::memcpy(s->bytes.data() + s->at, data, n);
  s->at += n;
  return count;
}
int sinkClose(SDL_RWops* rw) {
  SDL_FreeRW(rw);
  return 0;
}

}  // namespace

DecodedPicture decodePicture(std::string_view bytes, const PictureLimits& limits) {
  if (bytes.size() > limits.maxBytes || bytes.size() > static_cast<std::size_t>(INT32_MAX))
    return {nullptr, "picture of " + std::to_string(bytes.size()) + " bytes is over the limit of " +
                         std::to_string(limits.maxBytes)};
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  const char* type = nullptr;
  std::uint32_t w = 0, h = 0;
  if (n >= 8 && std::memcmp(b, kPngSignature, 8) == 0) {
    // The header chunk comes first; its first fields are the width and the height.
    if (n < 33 || bigEndian32(b + 8) != 13 || std::memcmp(b + 12, "IHDR", 4) != 0)
      return {nullptr, "damaged PNG picture: no header"};
    type = "PNG";
    w = bigEndian32(b + 16);
    h = bigEndian32(b + 20);
  } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xD8) {
    if (std::string why = jpegSize(b, n, w, h); !why.empty()) return {nullptr, "damaged JPEG picture: " + why};
    type = "JPG";
  } else {
    return {nullptr, "not a PNG or JPEG picture"};
  }
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  if (w == 0 || h == 0) return {nullptr, "picture of " + size + " pixels is empty"};
  if (w > static_cast<std::uint32_t>(limits.maxSide) || h > static_cast<std::uint32_t>(limits.maxSide) ||
      std::uint64_t{w} * h > limits.maxPixels)
    return {nullptr, "picture of " + size + " pixels is over the limit of " + std::to_string(limits.maxSide) +
                         " a side and " + std::to_string(limits.maxPixels) + " in all"};

  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(n));
  if (!rw) return {nullptr, SDL_GetError()};
  SDL_Surface* loaded = IMG_LoadTyped_RW(rw, /*freesrc=*/1, type);
  if (!loaded)
    return {nullptr, std::string("damaged ") + (type[0] == 'P' ? "PNG" : "JPEG") + " picture: " + IMG_GetError()};
  // The decoder read the header it was checked by; anything else is not trusted.
  if (static_cast<std::uint32_t>(loaded->w) != w || static_cast<std::uint32_t>(loaded->h) != h) {
    SDL_FreeSurface(loaded);
    return {nullptr, "damaged picture: decoded at another size than its header's " + size};
  }
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (!argb) return {nullptr, SDL_GetError()};
  engine::TexturePtr tex;
  try {
    tex = std::make_shared<engine::Texture>(argb->w, argb->h);
  } catch (const std::bad_alloc&) {
    SDL_FreeSurface(argb);
    return {nullptr, "no memory for a picture of " + size + " pixels"};
  }
  SDL_LockSurface(argb);
  for (int y = 0; y < argb->h; ++y)
    std::memcpy(&tex->at(0, y), static_cast<const Uint8*>(argb->pixels) + y * argb->pitch,
                static_cast<size_t>(argb->w) * 4);
  SDL_UnlockSurface(argb);
  SDL_FreeSurface(argb);
  tex->touch();
  return {tex, {}};
}

std::string encodePng(const engine::Texture& texture) {
  if (texture.width() <= 0 || texture.height() <= 0) return {};
  // SDL only reads the pixels; the cast is for its C signature.
  SDL_Surface* s =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(texture.pixels().data()), texture.width(),
                                         texture.height(), 32, texture.width() * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return {};
  StringSink sink;
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) {
    SDL_FreeSurface(s);
    return {};
  }
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->hidden.unknown.data1 = &sink;
  rw->size = sinkSize;
  rw->seek = sinkSeek;
  rw->read = sinkRead;
  rw->write = sinkWrite;
  rw->close = sinkClose;
  bool ok = IMG_SavePNG_RW(s, rw, /*freedst=*/1) == 0;
  SDL_FreeSurface(s);
  return ok ? sink.bytes : std::string();
}

}  // namespace rl
