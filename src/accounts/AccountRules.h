#pragma once
// The rules a sign-in applies to what the player types or is given: the registration check
// with its e-mail pattern, and the generated guest name.

#include <random>
#include <string>
#include <string_view>

namespace rl::accounts {

// The whole text matches the registration e-mail pattern (case-sensitive, Unicode word
// characters, so an upper-case first letter or two dots in a row fail).
bool matchesEmailPattern(std::string_view email);

// The registration dialog's check: the pattern, a password of at least 6 characters and a
// nickname of at least 1 (characters, not bytes).
bool isValidRegistration(std::string_view email, std::string_view password, std::string_view nickname);

// "Guest" followed by six digits drawn uniformly from 0 to 8.
std::string newGuestName(std::mt19937& random);

// The name-change dialog's check of a new shown name, on the text with its outer blanks cut.
// A ";" would shift the fields of an invitation that carries the name, and control
// characters or broken UTF-8 cannot be shown.
constexpr std::size_t kMaxPlayerNameLength = 20;  // characters
enum class NameCheck { Ok, Empty, TooLong, BadCharacter };
NameCheck checkPlayerName(std::string_view trimmedName);
// The text without leading and trailing blanks (spaces and tabs).
std::string trimBlanks(std::string_view text);
// What the dialog's error label says for a refusal; empty for Ok.
std::string nameCheckText(NameCheck c);

// Characters of UTF-8 text (bytes that start a code point).
std::size_t utf8Length(std::string_view text);

}  // namespace rl::accounts
