#pragma once
// Little-endian binary codec shared by the daemon and the game for ENet messages.
// The reader never throws: any short or malformed read latches `ok() == false`, and
// every later read returns a zero value, so decoders check once at the end.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace rl::wire {

// Hard caps on what one message may carry; oversized input is rejected, not truncated.
inline constexpr std::size_t kMaxText = 4096;        // bytes in one string
inline constexpr std::size_t kMaxListItems = 1024;   // items in one list
inline constexpr std::size_t kMaxPacket = 64 * 1024; // bytes in one ENet packet

class Writer {
 public:
  void u8(std::uint8_t v) { buf_.push_back(v); }
  void boolean(bool v) { u8(v ? 1 : 0); }
  void u16(std::uint16_t v) { raw(&v, 2); }
  void i32(std::int32_t v) { raw(&v, 4); }
  void u32(std::uint32_t v) { raw(&v, 4); }
  void f32(float v) { raw(&v, 4); }
  void text(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    buf_.insert(buf_.end(), s.begin(), s.end());
  }
  const std::vector<std::uint8_t>& bytes() const { return buf_; }
  std::vector<std::uint8_t> take() { return std::move(buf_); }

 private:
  // The wire is little-endian; every target we ship on is too.
  void raw(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    buf_.insert(buf_.end(), b, b + n);
  }
  std::vector<std::uint8_t> buf_;
};

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  explicit Reader(const std::vector<std::uint8_t>& v) : Reader(v.data(), v.size()) {}

  std::uint8_t u8() { std::uint8_t v = 0; raw(&v, 1); return v; }
  bool boolean() {
    std::uint8_t v = u8();
    if (v > 1) ok_ = false;
    return v == 1;
  }
  std::uint16_t u16() { std::uint16_t v = 0; raw(&v, 2); return v; }
  std::int32_t i32() { std::int32_t v = 0; raw(&v, 4); return v; }
  std::uint32_t u32() { std::uint32_t v = 0; raw(&v, 4); return v; }
  float f32() { float v = 0; raw(&v, 4); return v; }
  std::string text(std::size_t maxLen = kMaxText) {
    std::uint32_t n = u32();
    if (!ok_ || n > maxLen || static_cast<std::size_t>(end_ - p_) < n) { ok_ = false; return {}; }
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
  void raw(void* out, std::size_t n) {
    if (!ok_ || static_cast<std::size_t>(end_ - p_) < n) { ok_ = false; return; }
    std::memcpy(out, p_, n);
    p_ += n;
  }
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  bool ok_ = true;
};

}  // namespace rl::wire
