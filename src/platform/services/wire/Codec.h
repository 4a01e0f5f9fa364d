#pragma once
// Little-endian binary codec shared by the daemon and the game for ENet messages.
// The reader never throws: any short or malformed read latches `ok() == false`, and
// every later read returns a zero value, so decoders check once at the end.

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rl::wire {

// Hard caps on what one message may carry; oversized input is rejected, not truncated.
inline constexpr std::size_t kMaxText = 4096;         // bytes in one string
inline constexpr std::size_t kMaxListItems = 1024;    // items in one list
inline constexpr std::size_t kMaxPacket = 64 * 1024;  // bytes in one ENet packet
// When an ENet link is given up: LinkSilence.h.

class Writer {
 public:
  void u8(std::uint8_t v) { buf_.push_back(v); }
  void boolean(bool v) { u8(v ? 1 : 0); }
  void u16(std::uint16_t v) { le(v, 2); }
  void i32(std::int32_t v) { le(static_cast<std::uint32_t>(v), 4); }
  void u32(std::uint32_t v) { le(v, 4); }
  void f32(float v) { le(std::bit_cast<std::uint32_t>(v), 4); }
  void text(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    buf_.insert(buf_.end(), s.begin(), s.end());
  }
  const std::vector<std::uint8_t>& bytes() const { return buf_; }
  std::vector<std::uint8_t> take() { return std::move(buf_); }

 private:
  // Low byte first, whatever the host. Byte pushes, not a range insert: GCC 12 -O2/-O3 reports
  // a bogus array bound on a 2- or 4-byte insert.
  void le(std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) buf_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<std::uint8_t> buf_;
};

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  explicit Reader(const std::vector<std::uint8_t>& v) : Reader(v.data(), v.size()) {}

  std::uint8_t u8() { return static_cast<std::uint8_t>(le(1)); }
  bool boolean() {
    std::uint8_t v = u8();
    if (v > 1) ok_ = false;
    return v == 1;
  }
  std::uint16_t u16() { return static_cast<std::uint16_t>(le(2)); }
  std::int32_t i32() { return static_cast<std::int32_t>(le(4)); }
  std::uint32_t u32() { return le(4); }
  float f32() { return std::bit_cast<float>(le(4)); }
  std::string text(std::size_t maxLen = kMaxText) {
    std::uint32_t n = u32();
    if (!ok_ || n > maxLen || static_cast<std::size_t>(end_ - p_) < n) {
      ok_ = false;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return s;
  }
  // A list length, already checked against the cap and against the bytes left
  // (each item takes at least `minItemBytes`), so a forged count cannot make us allocate.
  std::uint32_t count(std::size_t minItemBytes = 1) {
    std::uint32_t n = u32();
    if (!ok_ || n > kMaxListItems || n * minItemBytes > static_cast<std::size_t>(end_ - p_)) {
      ok_ = false;
      return 0;
    }
    return n;
  }
  void fail() { ok_ = false; }
  bool ok() const { return ok_; }
  bool atEnd() const { return p_ == end_; }
  // True when every byte was consumed and nothing went wrong: trailing garbage is an error.
  bool done() const { return ok_ && atEnd(); }

 private:
  std::uint32_t le(std::size_t n) {
    if (!ok_ || static_cast<std::size_t>(end_ - p_) < n) {
      ok_ = false;
      return 0;
    }
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint32_t>(p_[i]) << (8 * i);
    p_ += n;
    return v;
  }
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  bool ok_ = true;
};

}  // namespace rl::wire
