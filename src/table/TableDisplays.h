#pragma once
// The table's small displays: the pocketed-ball rows, the group message, the pocket-call
// buttons and the result banner.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Animation.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"

namespace rl {

class PottedBallsDisplay : public engine::Component {
 public:
  engine::Prefab iconTemplate;  // a ball icon with an Image, an Animation and a BallUIController
  engine::Ref<engine::GameObject> parent;
  std::vector<engine::TexturePtr> sprite;  // entry k: ball k + 1
  float addPos = 2.3f;
  std::vector<engine::Ref<engine::GameObject>> balls;  // entry k: ball k + 1's icon; 7 stays empty
  bool ownSolid = false;
  int pottedBallNumber = 0;
  engine::Ref<engine::GameObject> ballsTypeMessage;
  std::vector<int> removedBallsSolid, removedBallsStriped;
  int cc = 0;
  bool pottedBallsVisible = false;

  void showPottedBalls(bool own);
  void hidePottedBall(int i);
  // The rows laid out afresh for a frame's state: potted[n] for ball n (1 to 15), and this
  // player's group, or none before the groups are decided (no rows then).
  void showState(std::optional<bool> own, const std::array<bool, 16>& potted);
  void moveOtherBalls();
  void setOwnSolid(bool solid) { ownSolid = solid; }

  void start() override;

 private:
  void addIcon(bool leftRow, int i);
};

class BallUIController : public engine::Component {
 public:
  engine::Ref<PottedBallsDisplay> cont;
  void moveOthersAfterPot() {
    if (cont) cont->moveOtherBalls();
  }
};

// A picture with an alternative (the group message, the result banner).
class ChangeBallsMessageText : public engine::Component {
 public:
  engine::TexturePtr other;
  std::string otherText;  // the caption of the alternative, on the child label
  void changeSprite();
};

class YouWinMessageChangeSprite : public engine::Component {
 public:
  engine::TexturePtr other;
  std::string otherText;
  void changeSprite();
  void loadWinnerScene();
};

class CallPocketButtonController : public engine::Component {
 public:
  engine::Ref<engine::GameObject> calledPocket;
  std::vector<engine::Ref<engine::GameObject>> callPockets;
  int potNumber = 1;
  void start() override;
  void onPointerUp(const engine::PointerEvent&, bool over) override;
};

}  // namespace rl
