/*
 * Turns the JSON text of each entry into a plain struct and compares versions by their leading
 * number. A reader parses the text, takes the "Android" object and pulls its keys through Keys,
 * which remembers a failure, so that ok() can be asked once after the reads. Promoted games are
 * judged singly by readGame, and a bad one does not refuse the list.
 */
#include "config/RemoteValues.h"

#include <charconv>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/services/wire/JsonDepth.h"

namespace rl::config {

using nlohmann::json;

namespace {

// The entry's "Android" object, or null with the reason logged.
const json* androidObject(const json& doc, std::string_view entry, const ConfigLog& log) {
  // nlohmann marks text that did not parse as discarded. The "{}" of an absent entry passes this
  // test and is refused at the "Android" lookup below.
  if (doc.is_discarded() || !doc.is_object()) {
    log("remote setting " + std::string(entry) + " is not a JSON object; keeping the local values");
    return nullptr;
  }
  auto it = doc.find("Android");
  if (it == doc.end() || !it->is_object()) {
    log("remote setting " + std::string(entry) + " has no \"Android\" object; keeping the local values");
    return nullptr;
  }
  // Points into doc, so each reader has to keep its doc alive while it uses the result.
  return &*it;
}

// Reads the keys of one entry; the first missing or mistyped key refuses the whole entry.
class Keys {
 public:
  // Holds references and a view, not copies, so a Keys must not outlive the reader that made it.
  Keys(const json& object, std::string_view entry, const ConfigLog& log) : o_(object), entry_(entry), log_(log) {}
  bool ok() const { return ok_; }

  // After a failure the accessors give false, empty text, 0 or null, so a reader can go on through
  // its keys but must not use the values until ok() is true.
  bool boolean(const char* key) {
    const json* v = find(key, "a bool", &json::is_boolean);
    return v && v->get<bool>();
  }
  std::string text(const char* key) {
    const json* v = find(key, "a string", &json::is_string);
    return v ? v->get<std::string>() : std::string();
  }
  int integer(const char* key) {
    // The JSON type decides, not the value: 5 is accepted, while 5.0 is a float and refuses the
    // entry.
    const json* v = find(key, "an int", &json::is_number_integer);
    if (!v) return 0;
    if (!fits(*v)) {
      refuse(key, "an int");
      return 0;
    }
    return v->get<int>();
  }
  const json* array(const char* key) { return find(key, "an array", &json::is_array); }

  static bool fits(const json& v) {
    // Unsigned numbers are compared as such first. Read as int64, 18446744073709551615 would
    // become -1 and pass the range test below.
    if (v.is_number_unsigned())
      return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    auto n = v.get<std::int64_t>();
    return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max();
  }

 private:
  const json* find(const char* key, const char* kind, bool (json::*is)() const noexcept) {
    // Once one key has failed the rest are not looked up, which keeps the log to one line per
    // entry.
    if (!ok_) return nullptr;
    auto it = o_.find(key);
    if (it == o_.end() || !((*it).*is)()) {
      refuse(key, kind);
      return nullptr;
    }
    return &*it;
  }
  void refuse(const char* key, const char* kind) {
    ok_ = false;
    log_("remote setting " + std::string(entry_) + ": \"Android\".\"" + key + "\" is missing or not " + kind +
         "; keeping the local values");
  }
  const json& o_;
  std::string_view entry_;
  const ConfigLog& log_;
  bool ok_ = true;
};

std::optional<RecommendGameData> readGame(const json& g, std::size_t index, const ConfigLog& log) {
  auto leaveOut = [&](const char* why) {
    log("remote setting RecommendGame: game " + std::to_string(index) + " " + why + "; left out");
    return std::nullopt;
  };
  if (!g.is_object()) return leaveOut("is not an object");
  RecommendGameData d;
  for (auto [key, out] : {std::pair{"iconUrl", &d.iconUrl}, {"gameUrl", &d.gameUrl}, {"packName", &d.packName}}) {
    auto it = g.find(key);
    if (it == g.end() || !it->is_string()) return leaveOut((std::string("has no string \"") + key + "\"").c_str());
    *out = it->get<std::string>();
  }
  auto w = g.find("WeightValue");
  // fits comes first, so the sign test sees the true number. A negative weight would make the
  // bands of chooseByWeight overlap: {3, -2, 4} would give 1-3 and then 2-5.
  if (w == g.end() || !w->is_number_integer() || !Keys::fits(*w) || w->get<std::int64_t>() < 0)
    return leaveOut("has no \"WeightValue\" of 0 or more");
  d.WeightValue = w->get<int>();
  return d;
}

}  // namespace

std::optional<PromotionValues> readRecommendGame(std::string_view entryText, const ConfigLog& log) {
  json doc = wire::parseJson(entryText);
  const json* android = androidObject(doc, "RecommendGame", log);
  if (!android) return std::nullopt;
  Keys keys(*android, "RecommendGame", log);
  PromotionValues v;
  v.IsOpen = keys.boolean("IsOpen");
  const json* games = keys.array("GameData");
  // Must precede the loop, since games is null when either key was refused.
  if (!keys.ok()) return std::nullopt;
  // The logged index is the game's place in the received array, counted from 0, whatever was left
  // out before it. An empty array is valid and gives no games.
  for (std::size_t i = 0; i < games->size(); ++i)
    if (auto game = readGame((*games)[i], i, log)) v.GameData.push_back(std::move(*game));
  return v;
}

std::optional<VersionValues> readVersionUpdate(std::string_view entryText, const ConfigLog& log) {
  json doc = wire::parseJson(entryText);
  const json* android = androidObject(doc, "VersionUpdate", log);
  if (!android) return std::nullopt;
  Keys keys(*android, "VersionUpdate", log);
  VersionValues v;
  v.IsOpenUpdate = keys.boolean("IsOpenUpdate");
  v.IsOpenForceUpdate = keys.boolean("IsOpenForceUpdate");
  v.IsOpenForceQuit = keys.boolean("IsOpenForceQuit");
  v.GameLink = keys.text("GameLink");
  v.Version = keys.text("Version");
  // Covers all five reads: GameLink and Version have to be there as strings even when IsOpenUpdate
  // is false.
  if (!keys.ok()) return std::nullopt;
  return v;
}

std::optional<FreeCoinValues> readFreeCoin(std::string_view entryText, const ConfigLog& log) {
  json doc = wire::parseJson(entryText);
  const json* android = androidObject(doc, "FreeCoin", log);
  if (!android) return std::nullopt;
  Keys keys(*android, "FreeCoin", log);
  FreeCoinValues v;
  v.IsOpen = keys.boolean("IsOpen");
  v.Number = keys.integer("Number");
  // A Number of 2.5 or 3000000000 refuses IsOpen along with it, so the gift is not switched on
  // without its amount.
  if (!keys.ok()) return std::nullopt;
  return v;
}

std::optional<int> leadingVersionNumber(std::string_view version) {
  // Without a dot, find gives npos and substr keeps the whole text.
  std::string_view head = version.substr(0, version.find('.'));
  if (head.empty()) return std::nullopt;
  // from_chars would accept a leading minus, so "-1.0" has to be stopped here.
  for (char c : head)
    if (c < '0' || c > '9') return std::nullopt;
  int n = 0;
  auto [end, ec] = std::from_chars(head.data(), head.data() + head.size(), n);
  // Digits alone can still be too large: "3000000000" passes the loop, but from_chars reports it
  // out of range.
  if (ec != std::errc() || end != head.data() + head.size()) return std::nullopt;
  return n;
}

VersionCheck compareVersions(std::string_view local, std::string_view remote) {
  auto l = leadingVersionNumber(local), r = leadingVersionNumber(remote);
  if (!l || !r) return VersionCheck::Unreadable;
  // Only the leading numbers count: "1.9" against "2.0" is Outdated, "1.0" against "1.9" is
  // UpToDate, and so is a local number above the remote one.
  return *l < *r ? VersionCheck::Outdated : VersionCheck::UpToDate;
}

}  // namespace rl::config
