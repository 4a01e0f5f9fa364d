#pragma once
// The entry scene "LoginSplash".

#include "platform/engine/Scene.h"

namespace rl::scenes {

void buildLoginSplash(engine::Scene& s);

}  // namespace rl::scenes
