#include "accounts/AccountRules.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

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
  std::unique_ptr<pcre2_match_data, void (*)(pcre2_match_data*)> data(
      pcre2_match_data_create_from_pattern(code, nullptr), pcre2_match_data_free);
  if (!data) return false;
  // Invalid UTF-8 is refused by the matcher rather than read past.
  const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(email.data()), email.size(), 0, 0, data.get(), nullptr);
  return rc >= 0;
}

std::size_t utf8Length(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

bool isValidRegistration(std::string_view email, std::string_view password, std::string_view nickname) {
  return matchesEmailPattern(email) && utf8Length(password) >= 6 && utf8Length(nickname) >= 1;
}

std::string newGuestName(std::mt19937& random) {
  std::uniform_int_distribution<int> digit(0, 8);
  std::string name = "Guest";
  for (int i = 0; i < 6; ++i) name += static_cast<char>('0' + digit(random));
  return name;
}

}  // namespace rl::accounts
