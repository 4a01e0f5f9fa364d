#pragma once
// How deep JSON from outside may nest, for the daemon and the game alike. The parser keeps its own
// stack, but what is built from it (copies, dumps, our own checks) recurses once per level, so a
// few kilobytes of brackets would end the process. No document of ours nests more than a few levels.

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace rl::wire {

inline constexpr std::size_t kMaxJsonDepth = 64;

// True when no point of `text` lies inside more than `maxDepth` arrays and objects. Brackets inside
// strings do not count (escapes respected). One pass, no recursion, no allocation; it judges nothing
// else, so malformed text may pass and is left to the parser.
constexpr bool jsonDepthWithin(std::string_view text, std::size_t maxDepth = kMaxJsonDepth) noexcept {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

// nlohmann's parse without exceptions, a document nested deeper than kMaxJsonDepth being refused
// like malformed text: the result is discarded.
inline nlohmann::json parseJson(std::string_view text) {
  if (!jsonDepthWithin(text)) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

}  // namespace rl::wire
