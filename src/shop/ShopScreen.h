#pragma once
// The shop as a self-contained screen over whatever scene is showing: a tab of cues and a tab
// of chat packs, the coin balance, and its own message dialog.

#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"

namespace rl::menu {

enum class ShopTab { Cues, Chats };

// Opens the shop (or brings it to `tab` when it is open already).
void openShop(engine::Scene& s, ShopTab tab = ShopTab::Cues);
void closeShop(engine::Scene& s);

// Scenes that only show the shop or the chat shop over a backdrop, for screenshots.
void defineShopPreviews(engine::Engine& e);

}  // namespace rl::menu
