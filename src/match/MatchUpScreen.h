#pragma once
// The match-up screen's objects in the menu scene, hidden until a search starts.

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

}  // namespace rl::scenes
