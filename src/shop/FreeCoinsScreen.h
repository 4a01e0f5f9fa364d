#pragma once
// Free coins and the app's own links, as a screen the menu opens: the rewarded advert, the
// invite reward, share, rate and quit. The menu adds the advert controller once.

#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/engine/ui/Text.h"

namespace rl::menu {

// The advert controller once per engine, and the menu's gift and completion listener.
void addAdverts(engine::Scene& s);
void openFreeCoins(engine::Scene& s);
void closeFreeCoins(engine::Scene& s);

// On a label: shows the invite reward.
class InviteRewardTextScript : public engine::Component {
 public:
  void awake() override;
};

// A scene that only shows the house advert, for screenshots.
void defineAdvertPreview(engine::Engine& e);

}  // namespace rl::menu
