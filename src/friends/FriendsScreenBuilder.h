#pragma once
// The friends screen as the menu scene holds it: built hidden, registered in the scene's objects,
// opened by the menu's friends control.

#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"

namespace rl {
class FriendsMenu;
}

namespace rl::menu {

// Adds the hidden friends screen, its row templates and its remove confirmation to the scene.
FriendsMenu* addFriendsScreen(engine::Scene& s);

// The menu's friends control: shows the screen as it stands.
void openFriendsScreen();

// Scenes that show the screen filled with sample friends (and with the remove question open),
// for screenshots.
void defineFriendsPreviews(engine::Engine& e);

}  // namespace rl::menu
