/*
 * Loads or creates the signing key, signs and checks expiring tokens with it, and wraps libsodium
 * for password hashes, digests and random ids. A token carries its own kind, subject and expiry,
 * so verify() needs only the key and the clock, and changing the key invalidates every token
 * issued under the old one. Bad tokens come back as nullopt, while key file and hashing failures
 * throw.
 */
#include "server/common/Crypto.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace rl::server {

void initCrypto() {
  // sodium_init returns 1 when already initialised, so only a negative result is a failure and
  // repeated calls are harmless.
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
}

SecretKey loadOrCreateSecret(const std::filesystem::path& path) {
  SecretKey key{};
  if (std::filesystem::exists(path)) {
    // Any group or other permission bit refuses the key: 0640 & 077 leaves 040, 0600 leaves 0.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
      throw std::runtime_error("secret key file is readable by others (want mode 0600): " + path.string());
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(key.data()), key.size());
    // A short file fails the count; the peek catches one that is too long, even by a trailing
    // newline.
    if (in.gcount() != static_cast<std::streamsize>(key.size()) || in.peek() != EOF)
      throw std::runtime_error("secret key file is not 32 bytes: " + path.string());
    return key;
  }
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  randombytes_buf(key.data(), key.size());
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  // Created 0600 from the first byte: no window in which the umask decides who reads it.
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create secret key file: " + path.string());
  // Synced before the rename, so the final name is not given to bytes still waiting to be written.
  bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write secret key file: " + path.string());
  // Rename so a crash never leaves a half-written key that a restart would reject.
  std::filesystem::rename(tmp, path);
  return key;
}

namespace {
std::string b64(const unsigned char* p, std::size_t n) {
  // The encoded length includes a terminating NUL: 32 bytes need 44 characters here, and the
  // resize below leaves 43.
  std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), p, n, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}
std::optional<std::string> unb64(std::string_view s) {
  // Decoded bytes never outnumber the base64 characters, so the input's size is room enough.
  std::string out(s.size(), '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), s.data(), s.size(), nullptr, &len,
                        nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}
char kindChar(TokenKind k) { return k == TokenKind::Session ? 's' : k == TokenKind::Room ? 'r' : 'f'; }
std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
}  // namespace

std::string TokenSigner::issue(TokenKind kind, std::string_view subject, std::int64_t ttlSeconds) const {
  // A Session token for "u1" with a ttl of 60 at time 1000 signs "s u1 1060".
  std::string payload;
  payload += kindChar(kind);
  payload += ' ';
  payload += subject;
  payload += ' ';
  payload += std::to_string(nowSeconds() + ttlSeconds);
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), key_.data());
  return b64(reinterpret_cast<const unsigned char*>(payload.data()), payload.size()) + "." + b64(mac, sizeof mac);
}

std::optional<std::string> TokenSigner::verify(std::string_view token, TokenKind kind) const {
  // Bounds the decoding work before anything is authenticated. The MAC and dot take 44 characters,
  // leaving 980 for a payload of at most 735 bytes.
  if (token.size() > 1024) return std::nullopt;
  auto dot = token.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  auto payload = unb64(token.substr(0, dot));
  auto mac = unb64(token.substr(dot + 1));
  // The MAC check reads a fixed number of bytes, so the length must be settled first.
  if (!payload || !mac || mac->size() != crypto_auth_hmacsha256_BYTES) return std::nullopt;
  if (crypto_auth_hmacsha256_verify(reinterpret_cast<const unsigned char*>(mac->data()),
                                    reinterpret_cast<const unsigned char*>(payload->data()), payload->size(),
                                    key_.data()) != 0)
    return std::nullopt;
  // Signed, so the layout is ours: "<kind> <subject> <expiry>".
  const std::string& p = *payload;
  // Splitting at the first and last space lets a subject contain spaces: "s a b 1060" gives 1 and
  // 5, hence "a b".
  auto first = p.find(' '), last = p.rfind(' ');
  if (p.empty() || p[0] != kindChar(kind) || first != 1 || last == first) return std::nullopt;
  std::int64_t expiry = 0;
  try {
    expiry = std::stoll(p.substr(last + 1));
  } catch (...) {
    return std::nullopt;
  }
  if (expiry <= nowSeconds()) return std::nullopt;
  return p.substr(first + 1, last - first - 1);
}

PasswordCost PasswordCost::interactive() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

std::string hashPassword(std::string_view password, PasswordCost cost) {
  char out[crypto_pwhash_STRBYTES];
  // The result string embeds salt and cost, so verifyPassword needs no cost argument and older
  // hashes still verify after the cost changes.
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost.opsLimit, cost.memLimit,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  return out;
}

bool verifyPassword(std::string_view hash, std::string_view password) {
  // libsodium expects a NUL-terminated hash, which a string_view does not promise.
  std::string h(hash);
  return crypto_pwhash_str_verify(h.c_str(), password.data(), password.size()) == 0;
}

std::string digestHex(std::string_view text) {
  unsigned char d[32];
  crypto_generichash(d, sizeof d, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
  // 64 lower-case digits plus the NUL.
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, d, sizeof d);
  return hex;
}

std::string randomHex(std::size_t bytes) {
  std::vector<unsigned char> b(bytes);
  randombytes_buf(b.data(), b.size());
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : b) {
    // High nibble first: 0xA7 becomes "A7", so the text is twice `bytes` long.
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace rl::server
