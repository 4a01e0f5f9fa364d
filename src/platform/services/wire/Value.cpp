/*
 * Writes and reads the typed values of room events and properties. Each value is a kind byte
 * followed by its payload, and a property map is a count followed by key and value pairs built on
 * the same two functions. Readers report bad input by failing the shared Reader and returning an
 * empty or partial result, so callers must check the reader, not the value.
 */
#include "platform/services/wire/Value.h"

namespace rl::wire {

// A variant left valueless has index -1, which becomes 255 as a ValueKind and gives "unknown".
const char* kindName(ValueKind k) {
  switch (k) {
    case ValueKind::None:
      return "none";
    case ValueKind::Int:
      return "int";
    case ValueKind::Bool:
      return "bool";
    case ValueKind::String:
      return "string";
    case ValueKind::Vector3:
      return "3-vector";
    case ValueKind::Quaternion:
      return "quaternion";
    case ValueKind::Vector3Array:
      return "array of 3-vectors";
  }
  return "unknown";
}

namespace {
void writeVec(Writer& w, const rl::Vector3& v) {
  w.f32(v.x);
  w.f32(v.y);
  w.f32(v.z);
}
rl::Vector3 readVec(Reader& r) {
  float x = r.f32(), y = r.f32(), z = r.f32();
  return {x, y, z};
}
}  // namespace

void writeValue(Writer& w, const Value& v) {
  // The variant index is the kind byte, so a string writes 3. Reordering the alternatives of Value
  // would change the wire format.
  w.u8(static_cast<std::uint8_t>(v.index()));
  switch (kindOf(v)) {
    case ValueKind::None:
      break;
    case ValueKind::Int:
      w.i32(std::get<std::int32_t>(v));
      break;
    case ValueKind::Bool:
      w.boolean(std::get<bool>(v));
      break;
    case ValueKind::String:
      w.text(std::get<std::string>(v));
      break;
    case ValueKind::Vector3:
      writeVec(w, std::get<rl::Vector3>(v));
      break;
    case ValueKind::Quaternion: {
      const auto& q = std::get<rl::Quaternion>(v);
      w.f32(q.x);
      w.f32(q.y);
      w.f32(q.z);
      w.f32(q.w);
      break;
    }
    case ValueKind::Vector3Array: {
      const auto& a = std::get<std::vector<rl::Vector3>>(v);
      w.u32(static_cast<std::uint32_t>(a.size()));
      for (const auto& e : a) writeVec(w, e);
      break;
    }
  }
}

Value readValue(Reader& r) {
  std::uint8_t kind = r.u8();
  // Without this test a missing kind byte could be taken for a real kind.
  if (!r.ok()) return {};
  switch (static_cast<ValueKind>(kind)) {
    case ValueKind::None:
      return std::monostate{};
    case ValueKind::Int:
      return r.i32();
    case ValueKind::Bool:
      return r.boolean();
    case ValueKind::String:
      return r.text();
    case ValueKind::Vector3:
      return readVec(r);
    case ValueKind::Quaternion: {
      float x = r.f32(), y = r.f32(), z = r.f32(), qw = r.f32();
      return rl::Quaternion{x, y, z, qw};
    }
    case ValueKind::Vector3Array: {
      // 12 is the size of one element, three 32-bit floats.
      std::uint32_t n = r.count(12);
      std::vector<rl::Vector3> a;
      a.reserve(n);
      for (std::uint32_t i = 0; i < n && r.ok(); ++i) a.push_back(readVec(r));
      return a;
    }
  }
  // Reached for a kind byte without a case above, such as 7.
  r.fail();
  return {};
}

bool isPropertyValue(const Value& v) {
  auto k = kindOf(v);
  return k == ValueKind::Int || k == ValueKind::Bool || k == ValueKind::String;
}

// Entries go out in key order, as std::map keeps them. Value kinds are not checked here, but
// readProperties refuses a map holding any but int, bool or string.
void writeProperties(Writer& w, const Properties& p) {
  w.u32(static_cast<std::uint32_t>(p.size()));
  for (const auto& [k, v] : p) {
    w.text(k);
    writeValue(w, v);
  }
}

Properties readProperties(Reader& r) {
  Properties p;
  // 6 is the smallest entry: four bytes of key length, a kind byte and a one-byte bool.
  std::uint32_t n = r.count(6);
  if (n > kMaxProperties) {
    r.fail();
    return {};
  }
  for (std::uint32_t i = 0; i < n && r.ok(); ++i) {
    std::string key = r.text(256);
    Value v = readValue(r);
    if (!r.ok() || !isPropertyValue(v)) {
      r.fail();
      return {};
    }
    // A repeated key keeps its last value, so the map can end up smaller than n.
    p[key] = std::move(v);
  }
  return p;
}

}  // namespace rl::wire
