#pragma once
// The three remote-settings entries ("RecommendGame", "VersionUpdate", "FreeCoin") read from
// their JSON texts, and the version comparison of the gate.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigEnvironment.h"

namespace rl::config {

// One promoted game.
struct RecommendGameData {
  std::string iconUrl;   // its icon, a PNG
  std::string gameUrl;   // its store page
  std::string packName;  // its application package, to tell whether it is installed
  int WeightValue = 0;   // its weight in the random choice, 0 or more
};

struct PromotionValues {
  bool IsOpen = false;
  std::vector<RecommendGameData> GameData;
};

struct VersionValues {
  bool IsOpenUpdate = false;
  bool IsOpenForceUpdate = false;
  bool IsOpenForceQuit = false;
  std::string GameLink;
  std::string Version;
};

struct FreeCoinValues {
  bool IsOpen = false;
  int Number = 0;
};

// Each reader takes the object "Android" of one entry's JSON text. The whole entry is refused,
// with one line to `log`, when the text, that object or any of its keys is missing or of
// another JSON type; the caller then keeps its own values. A promoted game that lacks a field
// or has a negative weight is left out, one line each.
std::optional<PromotionValues> readRecommendGame(std::string_view entryText, const ConfigLog& log);
std::optional<VersionValues> readVersionUpdate(std::string_view entryText, const ConfigLog& log);
std::optional<FreeCoinValues> readFreeCoin(std::string_view entryText, const ConfigLog& log);

// The decimal number before the first "." of a version text ("1.10" is 1, "3" is 3); nothing
// when that part is empty, holds anything but digits, or does not fit an int.
std::optional<int> leadingVersionNumber(std::string_view version);

enum class VersionCheck { UpToDate, Outdated, Unreadable };
// Outdated only when both texts are readable and the local number is the smaller.
VersionCheck compareVersions(std::string_view local, std::string_view remote);

}  // namespace rl::config
