#pragma once
// The cue catalogue (assets/cues.json, built into the game) and the shop's price text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rl::menu {

struct CueItem {
  int index = 0;
  std::string name;
  int price = 0;
  int power = 0, aim = 0, time = 0;
};

struct CueCatalogue {
  int ratingBars = 0;
  std::vector<CueItem> cues;  // in shop order
};

// Nothing (and `error` says why) unless every cue has a distinct index >= 0, a price >= 0,
// ratings within 0..ratingBars, and cue 0 is the free starter with ratings 0, 0, 0.
std::optional<CueCatalogue> parseCueCatalogue(std::string_view json, std::string* error = nullptr);
// The shipped catalogue; parsed once.
const CueCatalogue& cueCatalogue();

// Digit groups of three split by a blank, at least two digits: 25, 05, 1 500, 100 000.
std::string shopPriceText(long long price);

}  // namespace rl::menu
