#pragma once
// The tables a player can choose: number, entry fee and cloth colour. Table 0 is offline play;
// 2-6 call pockets and 7 and up play without the guide (the table decides that from the number).

#include <array>

#include "platform/math/Vector.h"

namespace rl {

struct TableEntry {
  int number;
  int fee;  // coins, taken when the online frame starts
  Color cloth;
};

inline constexpr std::array<TableEntry, 9> kTables = {{
    {0, 0, Color::rgb255(22, 110, 62)},
    {1, 50, Color::rgb255(22, 110, 62)},
    {2, 100, Color::rgb255(24, 84, 150)},
    {3, 250, Color::rgb255(120, 30, 40)},
    {4, 500, Color::rgb255(90, 50, 130)},
    {5, 1000, Color::rgb255(30, 110, 110)},
    {6, 2500, Color::rgb255(150, 90, 20)},
    {7, 10000, Color::rgb255(40, 40, 48)},
    {8, 50000, Color::rgb255(130, 110, 30)},
}};

// The entry of a table number, or null.
inline const TableEntry* findTable(int number) {
  for (const auto& t : kTables)
    if (t.number == number) return &t;
  return nullptr;
}

}  // namespace rl
