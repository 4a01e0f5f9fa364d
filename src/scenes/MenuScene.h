#pragma once
// The menu scene ("Menu") with its controller InitMenuScript.

#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"

namespace rl::scenes {

void buildMenuScene(engine::Scene& s);
// "MenuPreview", "TablesPreview", "ChangeNamePreview", "MessageDialogPreview", "MenuShopPreview",
// "MenuChatShopPreview": the menu with a sample player and one of its screens open, for screenshots.
void defineMenuPreviews(engine::Engine& e);

}  // namespace rl::scenes
