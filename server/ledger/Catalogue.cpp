/*
 * Turns three JSON price files into the maps the ledger and the rooms look prices up in. One
 * reader serves them all, told by its caller which array to walk and which two integer fields form
 * the pair. It is strict: the first bad entry throws, and no partly filled catalogue is returned.
 */
#include "server/ledger/Catalogue.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/services/wire/JsonDepth.h"
#include "server/store/Store.h"

namespace rl::server {

namespace {

std::map<int, std::int64_t> readList(const std::filesystem::path& file, const char* list, const char* key,
                                     const char* value) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("catalogue: cannot open " + file.string());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Broken JSON comes back as a discarded value, which the check below turns into an error naming
  // the file.
  nlohmann::json j = wire::parseJson(text);
  auto bad = [&](const std::string& why) { return std::runtime_error("catalogue " + file.string() + ": " + why); };
  if (j.is_discarded() || !j.is_object() || !j.contains(list) || !j[list].is_array())
    throw bad(std::string("needs an array \"") + list + "\"");
  std::map<int, std::int64_t> out;
  for (const auto& e : j[list]) {
    if (!e.is_object() || !e.contains(key) || !e.contains(value) || !e[key].is_number_integer() ||
        !e[value].is_number_integer())
      throw bad(std::string("every entry needs integers \"") + key + "\" and \"" + value + "\"");
    const auto k = e[key].get<std::int64_t>();
    const auto v = e[value].get<std::int64_t>();
    // The bounds are inclusive, and they are checked before the key is narrowed to int, so
    // 5000000000 is refused instead of wrapping to another index.
    if (k < 0 || k > 1000000 || v < 0 || v > kMaxCoins) throw bad("an entry is out of range");
    // emplace does not overwrite, so a repeated key is reported and neither price silently wins.
    if (!out.emplace(static_cast<int>(k), v).second) throw bad("an entry appears twice");
  }
  return out;
}

}  // namespace

Catalogue loadCatalogue(const std::filesystem::path& cues, const std::filesystem::path& chats,
                        const std::filesystem::path& tables) {
  Catalogue c;
  c.cues = readList(cues, "cues", "index", "price");
  c.chats = readList(chats, "packs", "index", "price");
  c.tableFees = readList(tables, "tables", "number", "fee");
  return c;
}

}  // namespace rl::server
