#pragma once
// "WinnerScene": the end of an online frame.

#include "platform/engine/Scene.h"

namespace rl {
class WinnerControllerScript;
}

namespace rl::scenes {

WinnerControllerScript* buildWinnerScene(engine::Scene& s);
// The table's quick chat in an online frame: a Chat button at `buttonAt`, the two bubbles and
// the phrase dialog; nothing offline.
void addTableChat(engine::Scene& s, Vector3 buttonAt, float halfWidth);

}  // namespace rl::scenes
