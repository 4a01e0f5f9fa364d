/*
 * Rules for registration fields and player names, as functions that keep no state but one compiled
 * pattern. Registration matches the email with PCRE2 and counts password and nickname in code
 * points. Player names are decoded byte by byte, so malformed text is refused before its length is
 * judged.
 */
#include "accounts/AccountRules.h"

// Must come before pcre2.h, which uses it to map the unsuffixed names to the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <memory>

namespace rl::accounts {

namespace {

// The registration pattern in PCRE2's dialect: its two conditional groups test a look-ahead
// for the quote and the bracket.
constexpr const char* kEmailPattern =
    R"re(^(?(?=")(".+?(?<!\\)"@)|(([0-9a-z]((\.(?!\.))|[-!#\$%&'\*\+/=\?\^`\{\}\|~\w])*)(?<=[0-9a-z])@))(?(?=\[)(\[(\d{1,3}\.){3}\d{1,3}\])|(([0-9a-z][-\w]*[0-9a-z]*\.)+[a-z0-9][\-a-z0-9]{0,22}[a-z0-9]))$)re";

struct CodeFree {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};

// Compiled once, on the first call; the static's initialisation is thread-safe. A failed compile
// stays null, and every email is then refused.
const pcre2_code* emailCode() {
  static const std::unique_ptr<pcre2_code, CodeFree> code = [] {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // UTF and UCP: the pattern's \w and \d are Unicode classes.
    return std::unique_ptr<pcre2_code, CodeFree>(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kEmailPattern),
                                                               PCRE2_ZERO_TERMINATED, PCRE2_UTF | PCRE2_UCP, &error,
                                                               &offset, nullptr));
  }();
  return code.get();
}

}  // namespace

bool matchesEmailPattern(std::string_view email) {
  const pcre2_code* code = emailCode();
  if (code == nullptr) return false;
  // Match data is made anew for each call, so concurrent calls share only the compiled code, which
  // matching does not change.
  std::unique_ptr<pcre2_match_data, void (*)(pcre2_match_data*)> data(
      pcre2_match_data_create_from_pattern(code, nullptr), pcre2_match_data_free);
  if (!data) return false;
  // Invalid UTF-8 is refused by the matcher rather than read past.
  const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(email.data()), email.size(), 0, 0, data.get(), nullptr);
  // Negative covers both no match and a matching error, so an error refuses the email.
  return rc >= 0;
}

std::size_t utf8Length(std::string_view text) {
  std::size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted: C3 A9 is one. The text is
  // not validated here.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

std::string trimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

NameCheck checkPlayerName(std::string_view name) {
  if (name.empty()) return NameCheck::Empty;
  // Well-formed UTF-8 (no overlong forms or surrogates), no control characters, no ";".
  std::size_t chars = 0;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > name.size()) return NameCheck::BadCharacter;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2 to 4. E2 82 AC
    // gives 2, then 0x82, then 0x20AC.
    std::uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
      const auto d = static_cast<unsigned char>(name[i + k]);
      if ((d & 0xC0) != 0x80) return NameCheck::BadCharacter;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Smallest code point that needs each length, indexed by it. C0 80 decodes to 0, below 0x80,
    // so it is refused as overlong.
    static constexpr std::uint32_t kMinOf[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinOf[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return NameCheck::BadCharacter;
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == ';') return NameCheck::BadCharacter;
    i += len;
    ++chars;
  }
  // Judged last, so a name both too long and malformed reports BadCharacter.
  return chars > kMaxPlayerNameLength ? NameCheck::TooLong : NameCheck::Ok;
}

std::string nameCheckText(NameCheck c) {
  switch (c) {
    case NameCheck::Ok:
      return {};
    case NameCheck::Empty:
      return "Name is too short";
    case NameCheck::TooLong:
      return "Name is too long (" + std::to_string(kMaxPlayerNameLength) + " at most)";
    case NameCheck::BadCharacter:
      return "Name cannot contain ; or control characters";
  }
  return {};
}

bool isValidRegistration(std::string_view email, std::string_view password, std::string_view nickname) {
  return matchesEmailPattern(email) && utf8Length(password) >= 6 && utf8Length(nickname) >= 1;
}

std::string newGuestName(std::mt19937& random) {
  // Both bounds are inclusive, so six draws give 9^6 = 531441 names and two guests can get the
  // same one.
  std::uniform_int_distribution<int> digit(0, 8);
  std::string name = "Guest";
  for (int i = 0; i < 6; ++i) name += static_cast<char>('0' + digit(random));
  return name;
}

}  // namespace rl::accounts
