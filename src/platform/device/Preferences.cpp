/*
 * Holds text settings in memory and stores them as a JSON file with a format number and an object
 * of values. The constructor reads the file once, and the getters then look only at the map.
 * Setters and deleteKey change just the map and set dirty_, so their changes outlast the process
 * only after save, while clear saves at once. Integers are kept as decimal text. The credential
 * key is refused when set and dropped when loaded.
 */
#include "platform/device/Preferences.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "platform/device/DataDir.h"
#include "platform/services/wire/JsonDepth.h"

namespace rl {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Written by save and demanded by decode: after a change to this number, existing files are
// refused and load moves them aside.
constexpr int kFormat = 1;

// Returns an empty string when `text` holds a valid store, else why not.
std::string decode(const std::string& text, std::map<std::string, std::string, std::less<>>& out) {
  json doc = wire::parseJson(text);
  if (doc.is_discarded()) return "not valid JSON";
  if (!doc.is_object()) return "not a JSON object";
  auto format = doc.find("format");
  if (format == doc.end() || !format->is_number_integer() || format->get<int>() != kFormat) {
    return "unknown format";
  }
  auto values = doc.find("values");
  if (values == doc.end() || !values->is_object()) return "no values object";
  // All values are checked before the first is copied, so a refused file leaves out untouched. A
  // single number among the texts refuses the whole file.
  for (const auto& [key, value] : values->items()) {
    if (!value.is_string()) return "value of \"" + key + "\" is not text";
  }
  for (const auto& [key, value] : values->items()) out.emplace(key, value.get<std::string>());
  return {};
}

}  // namespace

Preferences::Preferences(fs::path folder, Options options)
    : folder_(std::move(folder)), file_(folder_ / kFileName), options_(std::move(options)) {
  load();
}

Preferences& Preferences::device() {
  static Preferences store(DataDir::path());
  return store;
}

void Preferences::log(const std::string& line) const {
  if (options_.log) {
    options_.log(line);
  } else {
    logToStderr(line);
  }
}

void Preferences::load() {
  removeStaleTemps(file_);
  std::string text;
  bool missing = false;
  if (IoStatus s = readWholeFile(file_, text, missing); !s) {
    log("preferences: " + s.error + "; starting empty");
    return;
  }
  if (missing) return;

  std::map<std::string, std::string, std::less<>> loaded;
  if (std::string why = decode(text, loaded); !why.empty()) {
    IoStatus moved;
    fs::path aside = moveAside(file_, moved);
    if (moved) {
      log("preferences: " + file_.string() + " is unreadable (" + why + "); moved it to " + aside.string() +
          " and starting empty");
    } else {
      log("preferences: " + file_.string() + " is unreadable (" + why + ") and " + moved.error + "; starting empty");
    }
    return;
  }
  // setString guards entries set while running; this covers one that comes in with the file. The
  // log line names the key but not its value.
  if (auto it = loaded.find(kCredentialKey); it != loaded.end()) {
    loaded.erase(it);
    log("preferences: dropped \"password\" found in the plain store");
  }
  values_ = std::move(loaded);
}

std::string Preferences::getString(std::string_view key, std::string_view fallback) const {
  auto it = values_.find(key);
  return it != values_.end() ? it->second : std::string(fallback);
}

bool Preferences::setString(std::string_view key, std::string_view value) {
  if (key == kCredentialKey) {
    log("preferences: refused to keep \"password\" in the plain store; it belongs in the credential store");
    return false;
  }
  values_.insert_or_assign(std::string(key), std::string(value));
  dirty_ = true;
  return true;
}

int Preferences::getInt(std::string_view key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  const std::string& text = it->second;
  int value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  auto [end, ec] = std::from_chars(first, last, value, 10);
  // The whole text must be a number that fits an int: "42" gives 42, while "42px", "+5", " 7", an
  // empty text and "3000000000" give the fallback.
  if (ec != std::errc() || end != last || first == last) return fallback;
  return value;
}

bool Preferences::setInt(std::string_view key, int value) { return setString(key, std::to_string(value)); }

bool Preferences::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void Preferences::deleteKey(std::string_view key) {
  // When there is nothing to delete, dirty_ stays as it was.
  if (auto it = values_.find(key); it != values_.end()) {
    values_.erase(it);
    dirty_ = true;
  }
}

IoStatus Preferences::clear() {
  // The map is emptied before saving, so it stays empty if the save fails, with dirty_ still set
  // for a later try.
  values_.clear();
  dirty_ = true;
  return save();
}

IoStatus Preferences::save() {
  IoStatus status = DataDir::ensure(folder_);
  if (status) {
    json values = json::object();
    for (const auto& [key, value] : values_) values[key] = value;
    json doc = {{"format", kFormat}, {"values", std::move(values)}};
    // Invalid UTF-8 from a text field must not make saving impossible.
    const std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    status = writeFileAtomic(file_, text, 0600, options_.write);
  }
  // Cleared only after a successful write, so a failed save leaves the changes marked as unsaved.
  if (status) dirty_ = false;
  if (!status) log("preferences: save failed: " + status.error);
  return status;
}

}  // namespace rl
