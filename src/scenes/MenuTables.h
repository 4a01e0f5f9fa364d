#pragma once
// The menu's table selection, its message dialog and the match-up screen.

#include "platform/engine/Scene.h"

namespace rl::scenes {

void addTableSelection(engine::Scene& s);

// A table button's action: the fee against the balance, then the search on that table.
void selectTable(int tableNumber, int fee);

}  // namespace rl::scenes
