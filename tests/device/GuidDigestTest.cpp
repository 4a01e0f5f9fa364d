/*
 * Checks two helpers that produce text: random identifiers, judged by their shape and by 500 draws
 * without a repeat, and MD5 digests, judged by known pairs of input and output.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/device/Digest.h"
#include "platform/device/Guid.h"

namespace rl {
namespace {

TEST(Guid, IsARandomVersion4InLowerCaseText) {
  std::set<std::string> seen;
  for (int i = 0; i < 500; ++i) {
    const std::string id = newGuid();
    ASSERT_EQ(id.size(), 36u) << id;
    for (std::size_t k = 0; k < id.size(); ++k) {
      // Groups of 8, 4, 4, 4 and 12 digits put the hyphens here: 32 digits and 4 hyphens make the
      // 36 characters.
      const bool hyphen = k == 8 || k == 13 || k == 18 || k == 23;
      const char c = id[k];
      if (hyphen) {
        ASSERT_EQ(c, '-') << id;
      } else {
        ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id;
      }
    }
    EXPECT_EQ(id[14], '4') << id;
    // The variant fixes the top two bits of this digit to 10, which leaves 8, 9, a or b.
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 500u);
}

TEST(Md5, MatchesTheRfc1321TestSuite) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [input, digest] : cases) EXPECT_EQ(md5Hex(input), digest) << '"' << input << '"';
  // The length is given because a plain char pointer would end at the NUL and hash only "a".
  EXPECT_NE(md5Hex(std::string_view("a\0b", 3)), md5Hex("a")) << "bytes after a NUL count";
}

}  // namespace
}  // namespace rl
