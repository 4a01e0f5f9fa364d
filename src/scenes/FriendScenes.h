#pragma once
// The friends features' pieces of the menu and the table scenes.

#include "platform/engine/Scene.h"

namespace rl::scenes {

// The menu's invitation dialog ("InvitationDialog"), registered in the scene's objects.
void addInvitationDialog(engine::Scene& s);
// The table's small menu ("SmallMenu", opened by "SmallMenuButton" at `buttonAt`) with the
// add-friend and leave controls, and the friend-request dialog the opponent's request opens.
void addTableFriendMenu(engine::Scene& s, Vector3 buttonAt);

}  // namespace rl::scenes
