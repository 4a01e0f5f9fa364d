#pragma once
// The tables a player can choose (assets/tables.json, built into the game): number, name,
// entry fee and cloth colour, the table's picture. Table 0 is offline play; 2-6 call pockets
// and 7 and up play without the guide (the table decides that from the number).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/Vector.h"

namespace rl {

struct TableEntry {
  int number = 0;
  std::string name;
  int fee = 0;  // coins, taken when the online frame starts
  Color cloth;
};

// Nothing (and `error` says why) unless the text holds {"tables": [...]} whose entries each
// have a distinct integer "number" >= 0, a "fee" >= 0, a "cloth" colour "#rrggbb" and an
// optional "name"; table 0 must be there with fee 0, and at least one online table.
std::optional<std::vector<TableEntry>> parseTableCatalogue(std::string_view json, std::string* error = nullptr);

// The shipped tables in file order; parsed once. A broken file (the tests read it) leaves
// only offline play, with its error on stderr.
const std::vector<TableEntry>& tableCatalogue();

// The entry of a table number, or null.
const TableEntry* findTable(int number);

}  // namespace rl
