#pragma once
// The cue and chat pack catalogues (assets/cues.json, assets/chats.json, built into the game)
// and the shop's price text.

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

// A chat pack of the shop (assets/chats.json); its phrases are the game's strings.
struct ChatPack {
  int index = 0;
  std::string name;
  int price = 0;
};
// Nothing (and `error` says why) unless "packs" lists packs 0, 1, 2, ... in order, each with a
// name and a price >= 0.
std::optional<std::vector<ChatPack>> parseChatCatalogue(std::string_view json, std::string* error = nullptr);
// The shipped packs; parsed once.
const std::vector<ChatPack>& chatCatalogue();

// Digit groups of three split by a blank, at least two digits: 25, 05, 1 500, 100 000.
std::string shopPriceText(long long price);

}  // namespace rl::menu
