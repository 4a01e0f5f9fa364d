#pragma once
// The rack at table start, and the shot streaming: snapshots to the watcher while a shot runs,
// the watcher's rest report, and the shooter's end of shot with its hand-over.

#include <functional>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "table/CueController.h"

namespace rl {

class LockZPosition;

class SpawnBallsScript : public engine::Component {
 public:
  engine::Prefab ballTemplate;  // an object ball; the apex is ballTemplatePosition
  Vector3 ballTemplatePosition{2.7f, -0.69f, -0.24f};
  float ballRadius = 0.19f;
  engine::Ref<engine::GameObject> whiteBallObject;
  std::vector<engine::Ref<engine::GameObject>> balls;
  std::vector<engine::Ref<rigidbody::Rigidbody>> rigidbodies;
  std::vector<engine::Ref<LockZPosition>> enabledScripts;
  engine::Ref<CueController> cueControllerScript;
  int updatesCount = 0;
  int updateCount = 0;
  int a = 1;
  // Integer in [lo, hi): the rack's random draw. Seeded by the scene.
  std::function<int(int, int)> uniform;

  void sendData();
  void showLines();
  Snapshot snapshot() const;
  bool allAtRest() const;
  // The joiner's table: the owner's rack as received.
  void placeRack();

  void start() override;
  void update() override;
  void fixedUpdate() override;
  int executionOrder() const override { return -20; }  // the rack exists before anyone starts

 private:
  CueController* cc() const { return cueControllerScript.get(); }
  // The shooter's end of shot: the judgement online (on the rest report), the final snapshot
  // and the hand-over.
  void endShot();
  // Every ball in play put exactly where the final snapshot says (its floats), its contacts
  // forgotten: the next shot starts from what the other device and a judge are given.
  void holdSentState();
  // This device's shot has run a whole turn's time: its balls stop where they are, and it is
  // judged if it had come to rest, or else ends as the turn's time-out.
  void endOverdueShot();
};

}  // namespace rl
