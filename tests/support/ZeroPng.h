#pragma once
// PNG files built byte by byte, with correct checksums: every sample zero, so the deflated data
// stays tiny however many pixels the header claims.

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace rl::testing {

inline void appendBigEndian32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

inline void appendChunk(std::string& out, const char* type, const std::string& data) {
  appendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  appendBigEndian32(out, static_cast<std::uint32_t>(
                             crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A w x h PNG of 8-bit samples (colour type 0: grey, 2: RGB, 6: RGBA), all zero; its data holds
// only the first `rows` rows when fewer than h are asked for.
inline std::string zeroPng(std::uint32_t w, std::uint32_t h, std::uint8_t colourType = 0,
                           std::uint32_t rows = UINT32_MAX) {
  const std::uint32_t channels = colourType == 6 ? 4 : colourType == 2 ? 3 : 1;
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  appendBigEndian32(ihdr, w);
  appendBigEndian32(ihdr, h);
  ihdr += std::string{'\x08', static_cast<char>(colourType), '\0', '\0', '\0'};
  appendChunk(png, "IHDR", ihdr);

  // Fed one row at a time: a bomb's inflated size need never sit in this process.
  std::vector<Bytef> row(1 + static_cast<std::size_t>(w) * channels, 0);  // filter byte, then samples
  z_stream z{};
  if (deflateInit(&z, 9) != Z_OK) throw std::runtime_error("deflateInit");
  std::string idat;
  std::vector<Bytef> out(1 << 16);
  const std::uint32_t n = rows < h ? rows : h;
  for (std::uint32_t y = 0; y <= n; ++y) {
    const bool last = y == n;
    z.next_in = row.data();
    z.avail_in = last ? 0 : static_cast<uInt>(row.size());
    int rc;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      idat.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0 || (last && rc != Z_STREAM_END));
  }
  deflateEnd(&z);
  appendChunk(png, "IDAT", idat);
  appendChunk(png, "IEND", "");
  return png;
}

}  // namespace rl::testing
