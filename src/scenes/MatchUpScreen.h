#pragma once
// The match-up screen's objects in the menu scene, hidden until a search starts.

#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Texture.h"

namespace rl {
class ControlAvatars;
}

namespace rl::scenes {

// Builds "MatchPlayersCanvas" with its ControlAvatars; the canvas starts hidden.
ControlAvatars* buildMatchUpScreen(engine::Scene& s);

// Roulette picture k (0..9): a head-and-shoulders silhouette on its own colour.
engine::TexturePtr rouletteAvatar(int px, int k);

// The menu with the match-up screen open: searching, the long wait, the opponent away, found
// with the stakes out, and the opponent gone. For screenshots.
void defineMatchUpPreviews(engine::Engine& e);

}  // namespace rl::scenes
