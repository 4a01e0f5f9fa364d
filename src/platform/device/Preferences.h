#pragma once
// The device preferences store: text values under keys, kept as one JSON file in the
// data folder. Changes live in memory until save(); clear() saves at once.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/device/AtomicFile.h"
#include "platform/device/DeviceLog.h"

namespace rl {

class Preferences {
 public:
  static constexpr std::string_view kFileName = "prefs.json";
  // The e-mail password lives in the CredentialStore; this store refuses the key.
  static constexpr std::string_view kCredentialKey = "password";

  struct Options {
    LogSink log;    // defaults to logToStderr
    WriteFn write;  // defaults to write(2)
  };

  // Opens the store in `folder` (created on the first save). A file that cannot be
  // decoded is moved aside to "prefs.json.corrupt-<n>", logged, and the store starts empty.
  explicit Preferences(std::filesystem::path folder, Options options = {});
  // One object per file: two copies would overwrite each other's saves.
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;
  Preferences(Preferences&&) = default;
  Preferences& operator=(Preferences&&) = default;

  // The process-wide store in DataDir::path(), opened on first use.
  static Preferences& device();

  // The value under `key`, or `fallback` when there is none.
  std::string getString(std::string_view key, std::string_view fallback = {}) const;
  // Sets `key` to `value`. Returns false (and logs) for the credential key, which is
  // never kept here.
  bool setString(std::string_view key, std::string_view value);

  // The value under `key` read as a decimal int (optional '-', digits only, in range);
  // `fallback` when the key is absent or its text is anything else.
  int getInt(std::string_view key, int fallback = 0) const;
  bool setInt(std::string_view key, int value);

  bool hasKey(std::string_view key) const;
  void deleteKey(std::string_view key);

  // Deletes every key and saves, so a crash afterwards cannot bring the old keys back.
  IoStatus clear();

  // Writes the store atomically. On failure the error is returned and logged, and the
  // file keeps its previous contents.
  IoStatus save();

  // True when something changed since the last load or save; the app saves on pause
  // and quit when it is.
  bool hasUnsavedChanges() const { return dirty_; }

  const std::filesystem::path& file() const { return file_; }

 private:
  void load();
  void log(const std::string& line) const;

  std::filesystem::path folder_;
  std::filesystem::path file_;
  Options options_;
  std::map<std::string, std::string, std::less<>> values_;
  bool dirty_ = false;
};

}  // namespace rl
