#pragma once
// Typed values carried by room events and room properties.

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/math/Vector.h"
#include "platform/services/wire/Codec.h"

namespace rl::wire {

enum class ValueKind : std::uint8_t {
  None = 0,
  Int = 1,
  Bool = 2,
  String = 3,
  Vector3 = 4,
  Quaternion = 5,
  Vector3Array = 6
};

// One event content or property value. Alternatives are in ValueKind order.
using Value = std::variant<std::monostate, std::int32_t, bool, std::string, rl::Vector3, rl::Quaternion,
                           std::vector<rl::Vector3>>;

inline ValueKind kindOf(const Value& v) { return static_cast<ValueKind>(v.index()); }
const char* kindName(ValueKind k);

void writeValue(Writer& w, const Value& v);
// Reads one value; an unknown kind byte or a short payload fails the reader.
Value readValue(Reader& r);

// Room properties: lobby-visible key/value pairs. Only int, bool and string values are allowed.
using Properties = std::map<std::string, Value>;
inline constexpr std::size_t kMaxProperties = 32;

bool isPropertyValue(const Value& v);
void writeProperties(Writer& w, const Properties& p);
Properties readProperties(Reader& r);

}  // namespace rl::wire
