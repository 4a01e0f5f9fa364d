#pragma once
// Protected storage for secrets (the e-mail password). Secrets are sealed with
// XSalsa20-Poly1305 (libsodium secretbox) under a random 32-byte key kept in its own
// 0600 file; every write uses a fresh nonce. Secret values never reach the log.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/device/AtomicFile.h"
#include "platform/device/DeviceLog.h"

namespace rl {

class CredentialStore {
 public:
  static constexpr std::string_view kStoreFileName = "credentials.bin";
  static constexpr std::string_view kKeyFileName = "credentials.key";

  struct Options {
    LogSink log;    // defaults to logToStderr
    WriteFn write;  // defaults to write(2)
  };

  // Opens the store in `folder`. A store that fails authentication (tampered, or the
  // key is missing or changed) is logged, moved aside, and reads as empty.
  explicit CredentialStore(std::filesystem::path folder, Options options = {});
  ~CredentialStore();
  CredentialStore(const CredentialStore&) = delete;
  CredentialStore& operator=(const CredentialStore&) = delete;

  // The process-wide store in DataDir::path(), opened on first use.
  static CredentialStore& device();

  std::optional<std::string> get(std::string_view key) const;
  bool has(std::string_view key) const;

  // Each change is written at once; the key file is created on the first write. On
  // failure the error is returned and logged, and neither memory nor disk change.
  IoStatus set(std::string_view key, std::string_view secret);
  IoStatus erase(std::string_view key);
  IoStatus clear();

 private:
  using Secrets = std::map<std::string, std::string, std::less<>>;
  void load();
  bool loadKey(bool createIfMissing);
  IoStatus write(const Secrets& secrets);
  IoStatus commit(Secrets next);
  void log(const std::string& line) const;

  std::filesystem::path folder_;
  std::filesystem::path storeFile_;
  std::filesystem::path keyFile_;
  Options options_;
  Secrets secrets_;
  std::string key_;  // raw key bytes once loaded
};

}  // namespace rl
