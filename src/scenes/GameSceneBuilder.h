#pragma once
// The table scene, built on an engine scene.

#include <cstdint>

#include "match/MatchChannel.h"
#include "platform/engine/Scene.h"

namespace rl {
class CueController;
}

namespace rl::scenes {

struct GameSceneOptions {
  MatchChannel* channel = nullptr;  // null offline
  uint32_t rackSeed = 1;
};

void buildGameScene(engine::Scene& s, const GameSceneOptions& options);
// The overlay of the table: players, clocks, messages, power bar, spin panel, banner.
void buildTableOverlay(engine::Scene& s, CueController& cc);

}  // namespace rl::scenes
