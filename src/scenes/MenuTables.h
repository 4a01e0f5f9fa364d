#pragma once
// The table buttons' action.

namespace rl::scenes {

// A table button's action: the fee against the balance, then the search on that table.
void selectTable(int tableNumber, int fee);

}  // namespace rl::scenes
