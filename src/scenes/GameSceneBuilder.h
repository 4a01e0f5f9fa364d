#pragma once
// The table scene, built on an engine scene.

#include <cstdint>
#include <string>

#include "match/MatchChannel.h"
#include "platform/engine/LineRenderer.h"
#include "platform/engine/Scene.h"
#include "table/TableControls.h"

namespace rl {
class CueController;
class ShotReplay;
class SpawnBallsScript;
}  // namespace rl

namespace rl::scenes {

struct GameSceneOptions {
  MatchChannel* channel = nullptr;  // null offline
  uint32_t rackSeed = 1;
};

void buildGameScene(engine::Scene& s, const GameSceneOptions& options);

// Layers of the table camera: the live cue, guide, shadows and markers (the balls have their
// physics layers), and the shot replay's pictures, drawn instead of those while it runs.
constexpr int kPlayLayer = 9;
constexpr int kReplayLayer = 10;
// The cue's picture behind the ball, in the cue's units: its tip 0.25 behind the centre.
constexpr Vector3 kCueStickLocal{-0.25f - 3.0f, 0, -3.16f};

// The aiming guide under a root named prefix + "TargetLine" (lines "Line", "Line2", "Line3"
// and the ghost ball prefix + "Circle"), and the wrong-ball marker prefix + "WrongBall".
struct GuideParts {
  engine::GameObject* root = nullptr;
  engine::LineRenderer *aim = nullptr, *cueBall = nullptr, *objectBall = nullptr;
  engine::GameObject *ghost = nullptr, *wrongBall = nullptr;
};
GuideParts buildGuide(engine::Scene& s, const std::string& prefix, int layer);
// The cue's stick picture below the cue object, on its layer.
engine::GameObject* buildCueStick(engine::Scene& s, engine::GameObject* cue, const std::string& name, int cueIndex);
// The shot replay: its own balls, cue and guide on the replay layer, and its controls in the
// top bar.
ShotReplay* buildShotReplay(engine::Scene& s, CueController& cc, SpawnBallsScript& rack, MatchChannel* channel);
// The overlay of the table: players, clocks, messages, power bar, spin panel, banner.
void buildTableOverlay(engine::Scene& s, CueController& cc);
// Where the message bubble stands when player `speaker` (1 or 2) speaks, on a screen halfW
// overlay units from its centre to either side (picture not drawn).
GameControllerScript::BubbleFrame bubbleFrame(int speaker, float halfW);

}  // namespace rl::scenes
