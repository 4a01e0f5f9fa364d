#pragma once
// "WinnerScene": the end of an online frame.

#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"

namespace rl {
class WinnerControllerScript;
}

namespace rl::scenes {

WinnerControllerScript* buildWinnerScene(engine::Scene& s);
// The table's quick chat in an online frame: a Chat button at `buttonAt`, the two bubbles and
// the phrase dialog; nothing offline.
void addTableChat(engine::Scene& s, Vector3 buttonAt, float halfWidth);
// The end-of-frame screen with made-up players, won and lost, with a bubble and with the phrase
// dialog open: for screenshots.
void defineWinnerPreviews(engine::Engine& e);

}  // namespace rl::scenes
