/*
 * Hashes a byte string with OpenSSL's one-shot digest call and spells the result in hexadecimal.
 */
#include "platform/device/Digest.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace rl {

std::string md5Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr) != 1) {
    std::abort();  // only when the crypto library itself is broken
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  // High nibble first, so the byte 0x3F becomes "3f"; MD5's 16 bytes give 32 characters.
  for (unsigned int i = 0; i < size; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0x0F];
  }
  return text;
}

}  // namespace rl
