#pragma once
// "WinnerScene": the end of an online frame.

#include "platform/engine/Scene.h"

namespace rl {
class WinnerControllerScript;
}

namespace rl::scenes {

WinnerControllerScript* buildWinnerScene(engine::Scene& s);

}  // namespace rl::scenes
