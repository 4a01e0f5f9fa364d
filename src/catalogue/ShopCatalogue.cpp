/*
 * Turns JSON text for the cue and chat pack lists into checked structures, and writes prices as
 * grouped digits. Each parser stops at the first broken rule and returns nothing, so a caller gets
 * a full list or none. The two accessors run their parser on the built-in text at the first call,
 * keep the result in a function-local static and hand out references to it. When parsing fails
 * they print the reason to stderr and keep a small fallback instead.
 */
#include "catalogue/ShopCatalogue.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <set>

#include "catalogue/ChatCatalogueData.h"
#include "catalogue/CueCatalogueData.h"

namespace rl::menu {

std::optional<CueCatalogue> parseCueCatalogue(std::string_view json, std::string* error) {
  // Gives each check a one-line exit: it stores the reason when the caller passed a string and
  // yields the empty result. On success the caller's string is left untouched.
  auto fail = [&](const std::string& why) -> std::optional<CueCatalogue> {
    if (error) *error = why;
    return std::nullopt;
  };
  // With exceptions off, malformed text yields a discarded value. That is not an object either, so
  // the next check reports it too.
  nlohmann::json j = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return fail("not a JSON object");
  CueCatalogue c;
  auto bars = j.find("ratingBars");
  if (bars == j.end() || !bars->is_number_integer() || bars->get<int>() < 1 || bars->get<int>() > 10)
    return fail("ratingBars must be an integer 1..10");
  // Must be set before the cues are read, since each cue's ratings are compared with it.
  c.ratingBars = bars->get<int>();
  auto cues = j.find("cues");
  if (cues == j.end() || !cues->is_array() || cues->empty()) return fail("cues must be a non-empty array");
  std::set<int> seen;
  for (const auto& e : *cues) {
    if (!e.is_object()) return fail("a cue is not an object");
    CueItem item;
    // Pairs each JSON key with the field it fills, so all five integers share one set of checks.
    for (auto [key, field] : {std::pair{"index", &item.index},
                              {"price", &item.price},
                              {"power", &item.power},
                              {"aim", &item.aim},
                              {"time", &item.time}}) {
      auto v = e.find(key);
      if (v == e.end() || !v->is_number_integer()) return fail(std::string("a cue lacks an integer ") + key);
      // Read wide and range-checked first, so that the narrowing to int below cannot change the
      // value.
      const auto n = v->get<long long>();
      if (n < 0 || n > 100000000) return fail(std::string("a cue's ") + key + " is out of range");
      *field = static_cast<int>(n);
    }
    // A missing or non-text name is accepted and stays empty, unlike a chat pack's name.
    if (auto n = e.find("name"); n != e.end() && n->is_string()) item.name = n->get<std::string>();
    // Negative ratings were refused above, so only the upper bound is left: with ratingBars 5, a
    // rating of 5 passes and 6 fails.
    for (int r : {item.power, item.aim, item.time})
      if (r > c.ratingBars) return fail("cue " + std::to_string(item.index) + " has a rating above ratingBars");
    if (!seen.insert(item.index).second) return fail("cue " + std::to_string(item.index) + " is listed twice");
    if (item.index == 0 && (item.price != 0 || item.power || item.aim || item.time))
      return fail("cue 0 must be free with ratings 0, 0, 0");
    c.cues.push_back(std::move(item));
  }
  // Can only be decided once every cue has been read.
  if (!seen.count(0)) return fail("cue 0 is missing");
  return c;
}

std::optional<std::vector<ChatPack>> parseChatCatalogue(std::string_view json, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<std::vector<ChatPack>> {
    if (error) *error = why;
    return std::nullopt;
  };
  nlohmann::json j = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return fail("not a JSON object");
  auto packs = j.find("packs");
  if (packs == j.end() || !packs->is_array() || packs->empty()) return fail("packs must be a non-empty array");
  std::vector<ChatPack> out;
  for (const auto& e : *packs) {
    if (!e.is_object()) return fail("a pack is not an object");
    auto index = e.find("index"), price = e.find("price"), name = e.find("name");
    // The index must equal the number of packs read so far: 0 for the first, then 1. Gaps, repeats
    // and reordering all fail here, and a pack's index is also its position in the vector.
    if (index == e.end() || !index->is_number_integer() ||
        index->get<long long>() != static_cast<long long>(out.size()))
      return fail("pack " + std::to_string(out.size()) + " is not next in order");
    if (price == e.end() || !price->is_number_integer() || price->get<long long>() < 0 ||
        price->get<long long>() > 100000000)
      return fail("pack " + std::to_string(out.size()) + " lacks a price in range");
    if (name == e.end() || !name->is_string()) return fail("pack " + std::to_string(out.size()) + " lacks a name");
    out.push_back({static_cast<int>(out.size()), name->get<std::string>(), price->get<int>()});
  }
  return out;
}

const std::vector<ChatPack>& chatCatalogue() {
  static const std::vector<ChatPack> c = [] {
    std::string why;
    auto parsed = parseChatCatalogue(kChatCatalogueJson, &why);
    // The file is checked by the tests; a broken build sells no packs.
    if (!parsed) {
      std::fprintf(stderr, "chat catalogue: %s\n", why.c_str());
      return std::vector<ChatPack>{};
    }
    return *parsed;
  }();
  return c;
}

const CueCatalogue& cueCatalogue() {
  static const CueCatalogue c = [] {
    std::string why;
    auto parsed = parseCueCatalogue(kCueCatalogueJson, &why);
    // The file is checked by the tests; a broken build still gets the free cue.
    if (!parsed) {
      std::fprintf(stderr, "cue catalogue: %s\n", why.c_str());
      // Still holds cue 0, free and with zero ratings, as the parser demands, so callers can count
      // on it being there.
      return CueCatalogue{5, {CueItem{0, "Starter", 0, 0, 0, 0}}};
    }
    return *parsed;
  }();
  return c;
}

std::string shopPriceText(long long price) {
  const bool negative = price < 0;
  std::string digits = std::to_string(negative ? -price : price);
  // Pads a single digit, so 5 becomes 05 and 0 becomes 00.
  if (digits.size() < 2) digits.insert(0, "0");
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A blank goes in wherever the digits left are a multiple of three. For 1500 that is at i = 1,
    // with 3 left, giving 1 500; i > 0 prevents a leading blank for 100.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

}  // namespace rl::menu
