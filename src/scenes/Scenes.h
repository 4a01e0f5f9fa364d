#pragma once
// The four scenes of the game, defined by name on an engine.

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "platform/engine/Engine.h"
#include "scenes/GameSceneBuilder.h"
#include "table/BotLevels.h"

namespace rl {
class TableBot;
}

namespace rl::scenes {

// How the next table opens: its room channel, its rack's random seed, and whether bots play
// both sides (a headless frame), with the line each reports per shot.
struct TableSettings {
  GameSceneOptions table;
  bool bots = false;
  std::function<void(const std::string&)> botReport;
  std::array<BotLevel, 2> botLevels{BotLevel::Medium, BotLevel::Medium};  // player 1's and 2's, when bots play
  // Offline against the computer at this level: it plays player 2 (with bots on, a bot at
  // botLevels[0] stands in for the person).
  std::optional<BotLevel> computer;
};
TableSettings& tableSettings();

// "LoginSplash", "Menu", "GameScene" and "WinnerScene".
void defineScenes(engine::Engine& e);

// Sets up the match for a frame on one device and opens the table.
void startOfflineFrame(engine::Engine& e);
// The same against the computer at a level, no coins at stake.
void startComputerFrame(engine::Engine& e, BotLevel level);

// The table's bot as the settings ask for it: its levels, seed and, against the computer, the
// table's names, labels and the shield that keeps touches off the computer's turn.
void setUpTableBot(engine::Scene& s, TableBot& bot, const TableSettings& t);
// The menu's level choice for playing the computer ("ComputerLevels", hidden until asked for)
// takes the place of its "Play the ComputerButton".
void showComputerLevelChoice(engine::Engine& e);

}  // namespace rl::scenes
