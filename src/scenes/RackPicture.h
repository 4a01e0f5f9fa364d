#pragma once
// A still picture of a racked table: fifteen balls on the foot spot, the cue ball on the head
// spot and a cue behind it. Nothing moves; it stands in until the real rack is laid out.

#include "platform/engine/Scene.h"

namespace rl::scenes {

// Adds the picture under one object named "RackPicture" and returns it. Balls are tagged and
// named "Ball1" to "Ball15", the cue ball "WhiteBall"; the cue is "Cue".
engine::GameObject* buildRackPicture(engine::Scene& s);

}  // namespace rl::scenes
