/*
 * Reads the table list from JSON, checks it as a whole and serves it by reference or by table
 * number. The parser gives up at the first broken rule. The shared list is built from the built-in
 * text at the first call and then stays for the life of the process, and findTable looks entries
 * up in it.
 */
#include "catalogue/TableCatalogue.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <set>

#include "catalogue/TableCatalogueData.h"

namespace rl {

namespace {

std::optional<Color> parseColour(const std::string& s) {
  if (s.size() != 7 || s[0] != '#') return std::nullopt;
  int v[3];
  for (int k = 0; k < 3; ++k) {
    int n = 0;
    // Takes two hex digits per channel, at offsets 1, 3 and 5. For "6e" n goes from 6 to 6 * 16 +
    // 14 = 110.
    for (char c : s.substr(1 + 2 * k, 2)) {
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return std::nullopt;
      n = n * 16 + d;
    }
    v[k] = n;
  }
  return Color::rgb255(v[0], v[1], v[2]);
}

}  // namespace

std::optional<std::vector<TableEntry>> parseTableCatalogue(std::string_view json, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<std::vector<TableEntry>> {
    if (error) *error = why;
    return std::nullopt;
  };
  nlohmann::json j = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return fail("not a JSON object");
  auto tables = j.find("tables");
  if (tables == j.end() || !tables->is_array() || tables->empty()) return fail("tables must be a non-empty array");
  std::vector<TableEntry> out;
  std::set<int> seen;
  for (const auto& e : *tables) {
    if (!e.is_object()) return fail("a table is not an object");
    TableEntry t;
    for (auto [key, field] : {std::pair{"number", &t.number}, {"fee", &t.fee}}) {
      auto v = e.find(key);
      if (v == e.end() || !v->is_number_integer()) return fail(std::string("a table lacks an integer ") + key);
      // Checked as a wide integer before the cast; the upper limit still fits an int.
      const auto n = v->get<long long>();
      if (n < 0 || n > 1'000'000'000) return fail(std::string("a table's ") + key + " is out of range");
      *field = static_cast<int>(n);
    }
    // Built once the number is known, so the later messages can say which table is wrong.
    const std::string id = "table " + std::to_string(t.number);
    auto cloth = e.find("cloth");
    if (cloth == e.end() || !cloth->is_string()) return fail(id + " lacks its cloth colour");
    auto colour = parseColour(cloth->get<std::string>());
    if (!colour) return fail(id + "'s cloth is not a colour of the form #rrggbb");
    t.cloth = *colour;
    // The name may be left out, but one that is present must be text.
    if (auto n = e.find("name"); n != e.end()) {
      if (!n->is_string()) return fail(id + "'s name is not text");
      t.name = n->get<std::string>();
    }
    if (!seen.insert(t.number).second) return fail(id + " is listed twice");
    if (t.number == 0 && t.fee != 0) return fail("table 0 is offline play and must be free");
    out.push_back(std::move(t));
  }
  if (!seen.count(0)) return fail("table 0 (offline play) is missing");
  // The numbers are distinct and 0 is among them, so two or more mean at least one table besides
  // offline play.
  if (seen.size() < 2) return fail("no online table");
  return out;
}

const std::vector<TableEntry>& tableCatalogue() {
  static const std::vector<TableEntry> tables = [] {
    std::string why;
    auto parsed = parseTableCatalogue(kTableCatalogueJson, &why);
    if (!parsed) {
      std::fprintf(stderr, "table catalogue: %s\n", why.c_str());
      return std::vector<TableEntry>{{0, "Practice", 0, Color::rgb255(22, 110, 62)}};
    }
    return *parsed;
  }();
  return tables;
}

// Searches by number because file order need not follow it. The pointer leads into the static
// list, so it stays valid and must not be freed.
const TableEntry* findTable(int number) {
  for (const auto& t : tableCatalogue())
    if (t.number == number) return &t;
  return nullptr;
}

}  // namespace rl
