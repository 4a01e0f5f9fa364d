#pragma once
// The four scenes of the game, defined by name on an engine.

#include "platform/engine/Engine.h"

namespace rl::scenes {

// "LoginSplash", "Menu", "GameScene" and "WinnerScene".
void defineScenes(engine::Engine& e);

}  // namespace rl::scenes
