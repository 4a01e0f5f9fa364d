// Tokens, the secret file, the settings file and the ordered worker.

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "server/accounts/LoginThrottle.h"
#include "server/common/Crypto.h"
#include "server/common/OrderedWorker.h"
#include "server/common/Settings.h"

namespace rl::server {
namespace {

// Checks the server's small building blocks one at a time, without a daemon: the ordered worker,
// signed tokens, the secret file, password hashes, the login throttle and the settings file. Tests
// that touch the disk hold a TempDir, which makes a randomly named directory and deletes it with
// its contents when the test's scope ends. Expiry is tested without waiting, by issuing a token
// with a negative lifetime or by handing the throttle made-up times.
struct TempDir {
  std::filesystem::path p = std::filesystem::temp_directory_path() / ("rackline-common-" + randomHex(6));
  TempDir() {
    initCrypto();
    std::filesystem::create_directories(p);
  }
  ~TempDir() { std::filesystem::remove_all(p); }
};

// The calls run in order off the owner's thread, what they hand back on the owner's thread at
// drain, and the worker's thread carries its name (cut to Linux's 15 bytes), so its CPU time can
// be read per worker from /proc.
TEST(OrderedWorker, RunsInOrderOnANamedThreadAndHandsBackAtDrain) {
  OrderedWorker w("referee-of-a-long-name");
  // `ran` is filled on the worker's thread and `back` on the owner's, so each has one writer and
  // neither needs a lock.
  std::vector<int> ran, back;
  std::string name;
  const auto owner = std::this_thread::get_id();
  for (int i = 0; i < 5; ++i)
    w.post([&, i]() -> std::function<void()> {
      ran.push_back(i);
      if (i == 0) {
        // Sixteen bytes hold Linux's 15 characters and the terminating zero; pthread_getname_np
        // fails with a smaller buffer.
        char buf[16] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        name = buf;
      }
      EXPECT_NE(std::this_thread::get_id(), owner);
      // `i` is captured by value because this runs from drain(), after the posting loop has ended.
      return [&, i] { back.push_back(i); };
    });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Each drain() may find only some calls finished, so it is repeated until all five are back, for
  // at most ten seconds. A call's result comes back only after its body has run, so `ran` and
  // `name` are complete when checked below.
  while (back.size() < 5 && std::chrono::steady_clock::now() < end) {
    w.drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(back, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(name, "referee-of-a-lo");
}

TEST(Tokens, AreBoundToKindKeySubjectAndTime) {
  initCrypto();
  SecretKey k1{}, k2{};
  // The keys differ in one byte, so the refusal by s2 below can only come from the key.
  k2[0] = 1;
  TokenSigner s1(k1), s2(k2);
  std::string t = s1.issue(TokenKind::Session, "ABCDEF0123456789", 60);
  EXPECT_EQ(s1.verify(t, TokenKind::Session), "ABCDEF0123456789");
  EXPECT_FALSE(s1.verify(t, TokenKind::Room));
  EXPECT_FALSE(s2.verify(t, TokenKind::Session)) << "another daemon's key";
  // A lifetime of -1 second yields a token that has already expired.
  EXPECT_FALSE(s1.verify(s1.issue(TokenKind::Session, "A", -1), TokenKind::Session));
  // Any single altered character breaks it.
  for (std::size_t i = 0; i < t.size(); ++i) {
    std::string bad = t;
    // Writes 'x', or 'y' where an 'x' already stands, so every position really changes.
    bad[i] = bad[i] == 'x' ? 'y' : 'x';
    EXPECT_FALSE(s1.verify(bad, TokenKind::Session)) << i;
  }
  EXPECT_FALSE(s1.verify(t.substr(0, t.size() - 1), TokenKind::Session));
  EXPECT_FALSE(s1.verify("", TokenKind::Session));
  EXPECT_FALSE(s1.verify(std::string(5000, 'a'), TokenKind::Session));
}

TEST(SecretFile, IsCreatedPrivateOnceAndRefusedWhenOthersCanRead) {
  TempDir d;
  auto file = d.p / "keys" / "secret.key";
  // The "keys" directory does not exist yet; creating the secret has to create it too.
  SecretKey a = loadOrCreateSecret(file);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(loadOrCreateSecret(file), a);
  EXPECT_NE(loadOrCreateSecret(d.p / "other.key"), a);
  ::chmod(file.c_str(), 0644);
  // The content is still intact here, so it is the mode alone that gets the file refused.
  EXPECT_THROW(loadOrCreateSecret(file), std::runtime_error);
  ::chmod(file.c_str(), 0600);
  // Truncating keeps the mode, which was just put back to 0600, so this time the refusal is for
  // the content's length.
  std::ofstream(file, std::ios::trunc) << "short";
  EXPECT_THROW(loadOrCreateSecret(file), std::runtime_error);
}

TEST(Passwords, HashWithArgon2idAndVerify) {
  initCrypto();
  // A low cost keeps the test quick. verifyPassword is not given it, because an Argon2 hash string
  // carries its own parameters and salt.
  PasswordCost cheap{1, 64 * 1024};
  std::string h = hashPassword("hunter22", cheap);
  // rfind with position 0 can only match at the start, which makes this a prefix test.
  EXPECT_EQ(h.rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(verifyPassword(h, "hunter22"));
  EXPECT_FALSE(verifyPassword(h, "hunter23"));
  EXPECT_FALSE(verifyPassword("not a hash", "hunter22"));
  EXPECT_NE(hashPassword("hunter22", cheap), h) << "salted";
}

TEST(LoginThrottle, CountsPerAddressAndSourcePerSourceAndPerAddressAndThenLetsGo) {
  using T = LoginThrottle;
  // Three failures for one address and source, five for one source, four for one address, as the
  // cases below play out.
  const T::Limits limits{3, 5, 4};
  auto t0 = T::Clock::time_point{} + std::chrono::hours(1);
  auto s = [](int n) { return std::chrono::seconds(n); };
  struct Failure {
    const char* email;
    const char* source;
    T::Clock::duration at;
  };
  struct Probe {
    const char* email;
    const char* source;
    T::Clock::duration at;
    bool allowed;
  };
  struct Case {
    const char* name;
    std::vector<Failure> failures;
    // In the last case p, q, r and t fail once each on "a". No pair reaches 3, but the address
    // reaches 4, so p is refused there while a source with no failure on it is let in.
    std::vector<Probe> probes;
  } cases[] = {
      {"failures further apart than the window never add up",
       {{"a", "x", s(0)}, {"a", "x", T::kWindow + s(1)}, {"a", "x", 2 * T::kWindow + s(2)}},
       {{"a", "x", 2 * T::kWindow + s(3), true}}},
      {"a source that failed on an address is refused for it, and only for a while",
       {{"a", "x", s(0)}, {"a", "x", s(1)}, {"a", "x", s(2)}},
       {{"a", "x", s(3), false}, {"b", "x", s(3), true}, {"a", "y", s(3), true}, {"a", "x", T::kBlock + s(3), true}}},
      {"one source spraying many addresses is refused for all of them",
       {{"a", "x", s(0)}, {"b", "x", s(0)}, {"c", "x", s(0)}, {"d", "x", s(0)}, {"e", "x", s(0)}},
       {{"f", "x", s(1), false}, {"f", "y", s(1), true}}},
      {"many sources on one address: those that failed on it are refused, fresh ones are not",
       {{"a", "p", s(0)}, {"a", "q", s(0)}, {"a", "r", s(0)}, {"a", "t", s(0)}},
       {{"a", "p", s(1), false},
        {"a", "fresh", s(1), true},
        {"b", "p", s(1), true},
        {"a", "p", T::kBlock + s(2), true}}},
  };
  for (const auto& c : cases) {
    // A fresh throttle for each case, so no count carries over from the one before.
    T throttle(limits);
    for (const auto& f : c.failures) throttle.failed(f.email, f.source, t0 + f.at);
    for (const auto& p : c.probes)
      EXPECT_EQ(throttle.allowed(p.email, p.source, t0 + p.at), p.allowed)
          << c.name << ": " << p.email << " from " << p.source;
  }
  // A success wipes its own pair's count, not its source's.
  T forgiven(limits);
  // Two failures, a success, then one more: the pair's count is 1 rather than 3, so it is still
  // allowed.
  for (int i = 0; i < limits.perPair - 1; ++i) forgiven.failed("a", "x", t0);
  forgiven.succeeded("a", "x");
  forgiven.failed("a", "x", t0);
  EXPECT_TRUE(forgiven.allowed("a", "x", t0));
  T sprayer(limits);
  // Four failures on different addresses, a success on another, then a fifth failure: the source
  // still reaches 5 and is refused, so signing in to one's own account does not clear a spray.
  for (int i = 0; i < limits.perSource - 1; ++i) sprayer.failed("victim" + std::to_string(i), "x", t0);
  sprayer.succeeded("own", "x");
  sprayer.failed("one-more", "x", t0);
  EXPECT_FALSE(sprayer.allowed("next", "x", t0));
}

TEST(SettingsFile, DefaultsFillInAndBadValuesAreRefusedWithTheReason) {
  TempDir d;
  Settings none;
  // Only the data directory is set; the store and secret paths below must be derived from it.
  none.dataDir = d.p;
  none.resolveDefaults();
  EXPECT_EQ(none.storeUrl, "sqlite:" + (d.p / "rackline.db").string());
  EXPECT_EQ(none.secretFile, d.p / "secret.key");
  EXPECT_EQ(none.httpPort, 7350);

  auto file = d.p / "conf" / "rackline.json";
  std::filesystem::create_directories(file.parent_path());
  // Each remote_config value is a string that itself holds JSON, hence the escaped quotes.
  std::ofstream(file) << R"({"http_port": 9000, "secret_file": "k/secret.key",
                            "remote_config": {"FreeCoin": "{\"Android\": {}}"}})";
  Settings s = loadSettings(file);
  EXPECT_EQ(s.httpPort, 9000);
  EXPECT_EQ(s.secretFile, file.parent_path() / "k/secret.key") << "relative to the settings file";

  // Covers a wrong root, wrong types, a port above 65535, counts out of range, a certificate named
  // without its key, and broken JSON both in the file and inside a remote_config string.
  const char* bad[] = {
      R"([1])",
      R"({"http_port": "80"})",
      R"({"http_port": 70000})",
      R"({"remote_config": []})",
      R"({"remote_config": {"FreeCoin": "{not json"}})",
      R"({"max_peers": 0})",
      R"({"password_ops_limit": -1})",
      R"({"session_ttl_seconds": 0})",
      R"({"tls_cert": "cert.pem"})",
      R"({not json)",
  };
  for (const char* text : bad) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // loadSettings reads it.
    std::ofstream(file, std::ios::trunc) << text;
    EXPECT_THROW(loadSettings(file), std::runtime_error) << text;
  }
  EXPECT_THROW(loadSettings(d.p / "missing.json"), std::runtime_error);
}

}  // namespace
}  // namespace rl::server
