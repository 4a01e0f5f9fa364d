/*
 * Drives a real credential store in a temporary folder and judges it by what a second store opened
 * on the same folder can read, by the raw bytes on disk and by the lines it logs. The tests go
 * from plain storage and removal, through file contents and permissions, to damaged files and
 * failed writes. The fixture owns the folder and the log that the stores it configures write to,
 * so these must be gone before the fixture is. In the damage and failed-write tests the log is
 * cleared after setup, so that what it holds afterwards comes from the failure under test.
 */
#include "platform/device/CredentialStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "device/FailingWriters.h"
#include "support/TempFolder.h"

namespace rl {
namespace {

using testing::TempFolder;

constexpr const char* kSecret = "correct horse battery staple";

class CredentialStoreTest : public ::testing::Test {
 protected:
  // An empty write function leaves the store on its normal way of writing, as the tests that
  // expect files on disk show. The log callback captures the fixture itself, so a store built from
  // these options must not outlive the test.
  CredentialStore::Options options(WriteFn write = {}) {
    return {[this](std::string_view line) { log.emplace_back(line); }, std::move(write)};
  }
  std::filesystem::path store() const { return dir / "credentials.bin"; }
  std::filesystem::path key() const { return dir / "credentials.key"; }

  // The test's own secrets must never show up in a log line.
  void expectLogFreeOfSecrets() const {
    for (const auto& line : log) {
      EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
      // A substring search, so this also catches the longer value "other secret, replaced".
      EXPECT_EQ(line.find("other secret"), std::string::npos) << line;
    }
  }

  TempFolder dir;
  std::vector<std::string> log;
};

TEST_F(CredentialStoreTest, SecretsSurviveReopen) {
  {
    CredentialStore creds(dir.path(), options());
    EXPECT_FALSE(creds.get("password"));
    ASSERT_TRUE(creds.set("password", kSecret));
    ASSERT_TRUE(creds.set("token", "other secret"));
    // Setting a name twice replaces its value, and the reopened store must return the second one.
    ASSERT_TRUE(creds.set("token", "other secret, replaced"));
    ASSERT_TRUE(creds.set("empty", ""));
  }
  CredentialStore again(dir.path(), options());
  EXPECT_EQ(again.get("password"), kSecret);
  EXPECT_EQ(again.get("token"), "other secret, replaced");
  // An empty secret is a stored value: get() yields an empty string here, where a missing name
  // yields nothing.
  EXPECT_EQ(again.get("empty"), "");
  EXPECT_FALSE(again.has("missing"));

  ASSERT_TRUE(again.erase("token"));
  // Erasing a name that was never stored counts as success, so callers need not check has() first.
  ASSERT_TRUE(again.erase("never-set"));
  // A store opened at this point reads the disk while the first is still open, which shows that
  // erase() had already written its change.
  EXPECT_FALSE(CredentialStore(dir.path(), options()).has("token"));

  ASSERT_TRUE(again.clear());
  CredentialStore cleared(dir.path(), options());
  EXPECT_FALSE(cleared.has("password"));
  EXPECT_FALSE(cleared.has("empty"));
  EXPECT_TRUE(log.empty());
}

TEST_F(CredentialStoreTest, FilesHoldNoPlaintextAndEachWriteUsesAFreshNonce) {
  CredentialStore creds(dir.path(), options());
  ASSERT_TRUE(creds.set("password", kSecret));
  const std::string first = testing::readBytes(store());
  // The same name and value are written again, so a difference between the two files can't come
  // from the contents.
  ASSERT_TRUE(creds.set("password", kSecret));
  const std::string second = testing::readBytes(store());

  for (const auto& name : testing::listFolder(dir.path())) {
    const std::string bytes = testing::readBytes(dir / name);
    EXPECT_EQ(bytes.find(kSecret), std::string::npos) << name;
    EXPECT_EQ(bytes.find("horse"), std::string::npos) << name;
    // The names of the secrets are hidden as well as their values, in whatever files the folder
    // holds.
    EXPECT_EQ(bytes.find("password"), std::string::npos) << name;
  }
  // Equal lengths with different bytes: the repeated write replaced the entry instead of adding a
  // second one, yet encrypted it differently.
  EXPECT_EQ(first.size(), second.size());
  EXPECT_NE(first, second);
}

TEST_F(CredentialStoreTest, KeyFileIsPrivateAndCreatedOnFirstWrite) {
  CredentialStore creds(dir.path(), options());
  // Opening a store is free of side effects on the key; the first set() creates it.
  EXPECT_FALSE(std::filesystem::exists(key()));
  ASSERT_TRUE(creds.clear());
  EXPECT_FALSE(std::filesystem::exists(key())) << "clearing an empty store needs no key";

  ASSERT_TRUE(creds.set("password", kSecret));
  for (const auto& file : {key(), store()}) {
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
    // The mask keeps the nine permission bits and drops the file type, so 0600 means read and
    // write for the owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
  }
  EXPECT_EQ(std::filesystem::file_size(key()), 32u);
}

TEST_F(CredentialStoreTest, DamagedStoreReadsAbsentAndRecovers) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& store, const std::filesystem::path& key)> damage;
  };
  // The offset counts back from the end, so 1 is the last byte. It must lie between 1 and the
  // file's length, or the index falls outside the string.
  auto flipByteFromEnd = [](const std::filesystem::path& file, std::size_t back) {
    std::string bytes = testing::readBytes(file);
    bytes[bytes.size() - back] ^= 0x01;
    testing::writeBytes(file, bytes);
  };
  // Each case damages either the store or the key and leaves the other file as it was. All of them
  // must end the same way, because a store that can't be decrypted is treated as holding nothing.
  const Case cases[] = {
      {"ciphertext bit flipped", [&](auto& s, auto&) { flipByteFromEnd(s, 1); }},
      {"nonce bit flipped",
       [&](auto& s, auto&) {
         std::string bytes = testing::readBytes(s);
         bytes[6] ^= 0x80;
         testing::writeBytes(s, bytes);
       }},
      {"truncated",
       [](auto& s, auto&) {
         std::string bytes = testing::readBytes(s);
         testing::writeBytes(s, bytes.substr(0, 20));
       }},
      {"not a store", [](auto& s, auto&) { testing::writeBytes(s, std::string(80, 'A')); }},
      {"another key", [](auto&, auto& k) { testing::writeBytes(k, std::string(32, '\x5a')); }},
      {"key deleted", [](auto&, auto& k) { std::filesystem::remove(k); }},
      {"key cut short", [](auto&, auto& k) { testing::writeBytes(k, "short"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case keeps one kind of damage from leaking into the next.
    TempFolder fresh;
    const auto storeFile = fresh / "credentials.bin";
    const auto keyFile = fresh / "credentials.key";
    {
      CredentialStore creds(fresh.path(), options());
      ASSERT_TRUE(creds.set("password", kSecret));
      ASSERT_TRUE(creds.set("token", "other secret"));
    }
    c.damage(storeFile, keyFile);
    // Drops whatever the healthy store logged, so the lines checked below come from opening and
    // reading the damaged one.
    log.clear();

    CredentialStore damaged(fresh.path(), options());

    EXPECT_FALSE(damaged.get("password"));
    EXPECT_FALSE(damaged.has("token"));
    ASSERT_FALSE(log.empty());
    // The message has to name the store file even when it was the key that was damaged.
    EXPECT_NE(log.back().find("credentials.bin"), std::string::npos) << log.back();
    expectLogFreeOfSecrets();

    // A new sign-in can store its password again.
    ASSERT_TRUE(damaged.set("password", "new secret"));
    EXPECT_EQ(CredentialStore(fresh.path(), options()).get("password"), "new secret");
    // The first write after damage starts from an empty store, so the old token does not come back
    // beside the new password.
    EXPECT_FALSE(CredentialStore(fresh.path(), options()).has("token"));
  }
}

TEST_F(CredentialStoreTest, FailedWriteChangesNothing) {
  {
    CredentialStore creds(dir.path(), options());
    ASSERT_TRUE(creds.set("password", kSecret));
  }
  for (const auto& writer : testing::failingWriters()) {
    SCOPED_TRACE(writer.name);
    // Taken anew for each writer, before the failing store is opened, as the reference for a
    // byte-for-byte comparison.
    const std::string before = testing::readBytes(store());
    CredentialStore creds(dir.path(), options(writer.write));
    log.clear();

    EXPECT_FALSE(creds.set("password", "other secret"));
    EXPECT_FALSE(creds.clear());

    // The store that failed must also go back to the old value in memory, so that memory and disk
    // agree.
    EXPECT_EQ(creds.get("password"), kSecret);
    EXPECT_EQ(testing::readBytes(store()), before);
    EXPECT_EQ(CredentialStore(dir.path(), options()).get("password"), kSecret);
    // One line for the failed set() and one for the failed clear(); the reads that follow add
    // none.
    EXPECT_EQ(log.size(), 2u);
    expectLogFreeOfSecrets();
  }
}

}  // namespace
}  // namespace rl
