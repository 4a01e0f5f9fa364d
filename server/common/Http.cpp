/*
 * Reads values out of a request and checks that text is UTF-8 without NUL. One UTF-8 decoder,
 * `utf8Length`, serves both sides: `isCleanText` rejects on its 0, while `loggable` escapes the
 * byte and goes on. The JSON checks and field readers report bad input by throwing `HttpError`
 * with status 400, whereas the header, query and token lookups return an empty string. Nothing
 * here keeps state between calls.
 */
#include "server/common/Http.h"

#include <algorithm>
#include <cctype>

namespace rl::server {

std::string HttpRequest::header(std::string_view name) const {
  std::string key(name);
  // The map is searched by exact key, so this works only while its names are stored in lower case.
  // The `unsigned char` parameter matters: `std::tolower` is undefined for negative values.
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  auto it = headers.find(key);
  return it == headers.end() ? std::string() : it->second;
}

std::string HttpRequest::param(const std::string& name) const {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

std::string errorBody(const std::string& code, const std::string& message) {
  // With `replace`, bad UTF-8 becomes U+FFFD instead of making `dump` throw, which matters because
  // `runJson` builds error replies inside its catch blocks.
  return nlohmann::json{{"error", code}, {"message", message}}.dump(-1, ' ', false,
                                                                    nlohmann::json::error_handler_t::replace);
}

std::string bearerToken(const HttpRequest& req) {
  const std::string h = req.header("authorization");
  constexpr std::string_view prefix = "Bearer ";
  if (h.size() <= prefix.size() || h.compare(0, prefix.size(), prefix) != 0) return {};
  return h.substr(prefix.size());
}

namespace {
// Length of the well-formed UTF-8 sequence at s[i] (no overlongs, surrogates or values past
// U+10FFFF), or 0.
std::size_t utf8Length(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  // Continuation bytes and 0xC0/0xC1, which could only start overlong forms, give 0.
  std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (n == 0 || c > 0xF4 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  // The second byte settles the remaining cases: E0 9F BF would be an overlong U+07FF, ED A0 80
  // the surrogate U+D800, and F4 90 80 80 would be U+110000.
  unsigned char d = b(i + 1);
  if (c == 0xE0 && d < 0xA0) return 0;
  if (c == 0xED && d > 0x9F) return 0;
  if (c == 0xF0 && d < 0x90) return 0;
  if (c == 0xF4 && d > 0x8F) return 0;
  return n;
}

void checkText(const std::string& s, const std::string& where) {
  if (!isCleanText(s)) throw HttpError{400, "InvalidText", where + " holds a NUL character or is not valid UTF-8"};
}
}  // namespace

bool isCleanText(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '\0') return false;
    std::size_t n = utf8Length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void requireCleanText(const nlohmann::json& j) {
  if (j.is_string()) return checkText(j.get_ref<const std::string&>(), "a text value");
  if (j.is_array())
    for (const auto& v : j) requireCleanText(v);
  if (j.is_object())
    for (const auto& [k, v] : j.items()) {
      checkText(k, "a key");
      // Handled here rather than by recursion so that the error can name the key.
      if (v.is_string())
        checkText(v.get_ref<const std::string&>(), "\"" + loggable(k) + "\"");
      else
        requireCleanText(v);
    }
}

std::string stringField(const nlohmann::json& body, const char* key, std::size_t minLen, std::size_t maxLen) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_string())
    throw HttpError{400, "InvalidParameter", std::string("\"") + key + "\" must be a string"};
  const auto& s = it->get_ref<const std::string&>();
  // Lengths count bytes, not characters: "é" takes two.
  if (s.size() < minLen || s.size() > maxLen)
    throw HttpError{
        400, "InvalidParameter",
        std::string("\"") + key + "\" must be " + std::to_string(minLen) + " to " + std::to_string(maxLen) + " bytes"};
  checkText(s, std::string("\"") + key + "\"");
  return s;
}

std::string optionalString(const nlohmann::json& body, const char* key, std::size_t maxLen) {
  // Null counts as absent, and callers can't tell either from an empty string.
  if (!body.contains(key) || body.at(key).is_null()) return {};
  return stringField(body, key, 0, maxLen);
}

bool boolField(const nlohmann::json& body, const char* key, bool fallback) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) throw HttpError{400, "InvalidParameter", std::string("\"") + key + "\" must be a boolean"};
  return it->get<bool>();
}

std::string loggable(std::string_view s, std::size_t maxLen) {
  std::string out;
  static const char* hex = "0123456789abcdef";
  // The limit is tested before each append, so the result can pass `maxLen` by up to three bytes.
  for (std::size_t i = 0; i < s.size() && out.size() < maxLen;) {
    std::size_t n = utf8Length(s, i);
    auto c = static_cast<unsigned char>(s[i]);
    // Backslash is escaped too, so a client's literal "\x0a" can't pass for an escaped newline.
    if (n == 0 || c < 0x20 || c == 0x7f || c == '\\') {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace rl::server
