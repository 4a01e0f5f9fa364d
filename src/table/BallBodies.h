#pragma once
// Per-ball behaviour: sleep when slow, pots and contacts through the rules, the pot sequence
// down into the rail, a guard against passing through bodies, and the fake shadow.

#include <string>
#include <vector>

#include "platform/engine/AudioSource.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Table.h"
#include "platform/physics/World.h"
#include "platform/rigidbody/Rigidbody.h"

namespace rl {

class PottedBallsDisplay;

// Every ball's spin cap, rad/s: the table's, so a full-power strike keeps the spin its tip
// offset asks for; a peer's streamed spin is held to it on the ball as well.
inline const float kBallSpinCap = static_cast<float>(physics::TableGeometry{}.maxSpin);

class LockZPosition : public engine::Component {
 public:
  engine::Ref<rigidbody::Rigidbody> rigid;
  bool potted = false;
  float minVelocity = 0.005f;        // squared linear speed
  float minAngularVelocity = 0.25f;  // rad/s
  bool ballActive = true;
  physics::Material material{0.2, 0.3};  // given to the ball when it drops
  engine::Ref<PottedBallsDisplay> pottedBallsDisplay;
  bool ballMoved = false;
  bool audioDisabled = false;
  std::vector<engine::Ref<engine::AudioSource>> audioSources;  // click, pot, cushion, rail rolling
  bool ballInactivePlayedAudio = false;
  bool firstBallPot = false;
  int ballNumber = 0;                          // cue ball: the first object ball it touched this shot
  Vector3 railEntrance{5.61f, 1.317f, 5.45f};  // where a potted ball is let into the rail

  void DisableBall(const std::string& tag);
  void DisableWhiteBall();
  // On the watching device a drop is only a picture until the shooter's stream says the ball
  // left play there too; each snapshot the watcher applies settles it, before its values go on
  // the ball: a drop the shooter did not have is undone, one the watcher missed is made.
  void followShooter(bool inPlayThere);
  // Whether a ball streamed with this position and velocity is on the cloth, in play.
  static bool inPlay(Vector3 position, Vector3 velocity);
  // A frame's state from the daemon, counted by the caller: the ball at rest on the cloth at
  // (x, y), back in play if it was out; or out of play as a potted ball is after its shot (the
  // cue ball switched off, an object ball on its way to the rail), a drop already under way here
  // going on as it is.
  void putInPlay(Vector2 at);
  void takeOff();
  bool dropUnconfirmed() const { return unconfirmed_; }
  void showMessage();
  void movePosition();
  void setBallMoved() { ballMoved = true; }
  void deactiveWhite() { gameObject().setActive(false); }
  void disableMeshRenderer();

  void start() override;
  void update() override;
  void onTriggerEnter(const engine::ContactInfo& info) override;
  void onCollisionEnter(const engine::ContactInfo& info) override;

 private:
  void play(size_t i, float volume = -1);
  bool isShooter() const;
  void enterPocket(const std::string& triggerTag);  // the rules' count, then the drop
  void fall();                                      // out of play and down through the pocket
  void afterObjectDrop();                           // its icon off the display, then to the rail
  void restore();
  bool unconfirmed_ = false;
  physics::Material playMaterial_{0.06, 0.95};
};

class DontGoThroughtThings : public engine::Component {
 public:
  uint32_t layerMask = 0xffffffffu;
  float minimumExtent = 0, sqrMinimumExtent = 0;
  Vector3 previousPosition;
  float radius = 0.19f;
  void start() override;
  void fixedUpdate() override;

 private:
  engine::Ref<rigidbody::Rigidbody> body_;
  uint64_t placements_ = 0;
};

class FakeShadowController : public engine::Component {
 public:
  engine::Prefab shadowTemplate;
  engine::Ref<engine::GameObject> shadow;
  engine::Ref<engine::GameObject> table;
  engine::Ref<LockZPosition> script;
  void start() override;
  void update() override;
};

}  // namespace rl
