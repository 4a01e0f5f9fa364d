#pragma once
// Server-side secrets: the signing key, signed expiring tokens, password hashes.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace rl::server {

using SecretKey = std::array<unsigned char, 32>;

// Reads the key file, or creates it (mode 0600) with fresh random bytes when it is missing.
// Throws std::runtime_error when the file exists but is not a key.
SecretKey loadOrCreateSecret(const std::filesystem::path& path);

// Kinds keep a ticket of one sort from being accepted as another.
enum class TokenKind { Session, Room, Social };

// HMAC-SHA256 over "kind subject expiry"; text form is base64url(payload) "." base64url(mac).
class TokenSigner {
 public:
  explicit TokenSigner(const SecretKey& key) : key_(key) {}
  // `ttlSeconds` may be negative to mint an already expired token (tests use that).
  std::string issue(TokenKind kind, std::string_view subject, std::int64_t ttlSeconds) const;
  // The subject when the token is intact, of this kind and not yet expired.
  std::optional<std::string> verify(std::string_view token, TokenKind kind) const;

 private:
  SecretKey key_;
};

struct PasswordCost {
  unsigned long long opsLimit;
  std::size_t memLimit;
  static PasswordCost interactive();
};

std::string hashPassword(std::string_view password, PasswordCost cost);
bool verifyPassword(std::string_view hash, std::string_view password);

// Unkeyed BLAKE2b digest in hex; custom ids are stored only in this form.
std::string digestHex(std::string_view text);
// `bytes` random bytes as upper-case hex.
std::string randomHex(std::size_t bytes);
// Throws unless libsodium is ready; call once before any of the above.
void initCrypto();

}  // namespace rl::server
