/*
 * Converts between PNG bytes and textures through SDL_image. Decoding checks the byte count and
 * the header's width and height before the library sees the data, then converts the image to
 * ARGB8888 and copies it into a texture. Encoding wraps the texture's pixels in a surface and
 * saves it through a custom SDL stream whose callbacks append to a string. Both directions use the
 * same 32-bit pixel layout.
 */
#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

#include "platform/device/PictureCodec.h"

namespace rl {

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Each byte is widened before its shift, so a high first byte cannot overflow a signed int. Bytes
// 00 00 04 00 give 1024.
std::uint32_t bigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// SDL has no growable memory stream; IMG_SavePNG_RW writes through this one into a string.
struct StringSink {
  std::string bytes;
  // Next write position; after a seek it may lie before or beyond the end of `bytes`.
  std::size_t at = 0;
};

Sint64 sinkSize(SDL_RWops* rw) { return static_cast<Sint64>(static_cast<StringSink*>(rw->hidden.unknown.data1)->bytes.size()); }
Sint64 sinkSeek(SDL_RWops* rw, Sint64 offset, int whence) {
  auto* s = static_cast<StringSink*>(rw->hidden.unknown.data1);
  Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? static_cast<Sint64>(s->at) : static_cast<Sint64>(s->bytes.size());
  // Seeking before the start fails and leaves the position alone. Seeking past the end is allowed;
  // the next write fills the gap with zeros.
  if (base + offset < 0) return -1;
  s->at = static_cast<std::size_t>(base + offset);
  return static_cast<Sint64>(s->at);
}
// The stream is write-only, so reads report no objects.
size_t sinkRead(SDL_RWops*, void*, size_t, size_t) { return 0; }
size_t sinkWrite(SDL_RWops* rw, const void* data, size_t size, size_t count) {
  auto* s = static_cast<StringSink*>(rw->hidden.unknown.data1);
  std::size_t n = size * count;
  // Grows only when the write passes the end, so overwriting earlier bytes keeps what follows
  // them.
  if (s->bytes.size() < s->at + n) s->bytes.resize(s->at + n);
  std::memcpy(s->bytes.data() + s->at, data, n);
  s->at += n;
  return count;
}
int sinkClose(SDL_RWops* rw) {
  // Frees only the stream object; the StringSink is a local of encodePng() and is still read after
  // the close.
  SDL_FreeRW(rw);
  return 0;
}

}  // namespace

DecodedPicture decodePng(std::string_view bytes, const PictureLimits& limits) {
  if (bytes.size() > limits.maxBytes)
    return {nullptr, "picture of " + std::to_string(bytes.size()) + " bytes is over the limit of " +
                         std::to_string(limits.maxBytes)};
  // 33 bytes cover the 8-byte signature and a whole IHDR chunk: 4 length, 4 type, 13 data, 4
  // checksum. That keeps the reads at offsets 12, 16 and 20 inside the buffer.
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  // The signature, then the header chunk, whose first fields are the width and the height.
  if (bytes.size() < 33 || std::memcmp(b, kPngSignature, 8) != 0 || std::memcmp(b + 12, "IHDR", 4) != 0)
    return {nullptr, "not a PNG picture"};
  std::uint32_t w = bigEndian32(b + 16), h = bigEndian32(b + 20);
  if (w == 0 || h == 0 || w > static_cast<std::uint32_t>(limits.maxSide) || h > static_cast<std::uint32_t>(limits.maxSide))
    return {nullptr, "picture of " + std::to_string(w) + "x" + std::to_string(h) + " pixels is over the limit of " +
                         std::to_string(limits.maxSide)};
  // The stream borrows `bytes` without copying. freesrc=1 below hands the stream to the loader, so
  // it is not closed here.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return {nullptr, SDL_GetError()};
  SDL_Surface* loaded = IMG_LoadTyped_RW(rw, /*freesrc=*/1, "PNG");
  if (!loaded) return {nullptr, std::string("damaged PNG picture: ") + IMG_GetError()};
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (!argb) return {nullptr, SDL_GetError()};
  auto tex = std::make_shared<engine::Texture>(argb->w, argb->h);
  SDL_LockSurface(argb);
  // Copied row by row because the surface's pitch may be larger than width * 4.
  for (int y = 0; y < argb->h; ++y)
    std::memcpy(&tex->at(0, y), static_cast<const Uint8*>(argb->pixels) + y * argb->pitch, static_cast<size_t>(argb->w) * 4);
  SDL_UnlockSurface(argb);
  SDL_FreeSurface(argb);
  tex->touch();
  return {tex, {}};
}

std::string encodePng(const engine::Texture& texture) {
  if (texture.width() <= 0 || texture.height() <= 0) return {};
  // SDL only reads the pixels; the cast is for its C signature.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(texture.pixels().data()), texture.width(),
                                                      texture.height(), 32, texture.width() * 4, SDL_PIXELFORMAT_ARGB8888);
  // The surface borrows the texture's pixels, so freeing it leaves them intact, but the texture
  // must outlive it.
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
  // freedst=1 closes the stream through sinkClose(), so `rw` must not be used or freed afterwards.
  bool ok = IMG_SavePNG_RW(s, rw, /*freedst=*/1) == 0;
  SDL_FreeSurface(s);
  // A failed save may have written part of a picture, so those bytes are dropped.
  return ok ? sink.bytes : std::string();
}

}  // namespace rl
