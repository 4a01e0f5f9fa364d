#pragma once
// The four scenes of the game, defined by name on an engine.

#include <functional>
#include <string>

#include "platform/engine/Engine.h"
#include "scenes/GameSceneBuilder.h"

namespace rl::scenes {

// How the next table opens: its room channel, its rack's random seed, and whether bots play
// both sides (a headless frame), with the line each reports per shot.
struct TableSettings {
  GameSceneOptions table;
  bool bots = false;
  std::function<void(const std::string&)> botReport;
};
TableSettings& tableSettings();

// "LoginSplash", "Menu", "GameScene" and "WinnerScene".
void defineScenes(engine::Engine& e);

// Sets up the game record for a frame on one device and opens the table.
void startOfflineFrame(engine::Engine& e);

}  // namespace rl::scenes
