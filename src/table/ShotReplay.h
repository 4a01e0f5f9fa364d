#pragma once
// Watch the last shot again. From the strike on, the shot is recorded as a copy of the world
// plus the journal of every change the table made while the balls ran; the replay plays that
// on a private copy of the world, bit for bit the same, and draws it with its own balls, cue
// and guide while the live table, untouched, is hidden underneath. Offline the table waits
// while a replay runs; online only the player who is not to act may watch, and the match goes
// on (a new shot ends the replay).

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "match/MatchChannel.h"
#include "match/MatchProtocol.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/LineRenderer.h"
#include "platform/engine/ui/Text.h"
#include "platform/physics/Replay.h"

namespace rl {

class CueController;
class SpawnBallsScript;

class ShotReplay : public engine::Component {
 public:
  using GO = engine::Ref<engine::GameObject>;

  // Scene links.
  engine::Ref<CueController> table;
  engine::Ref<SpawnBallsScript> rack;
  MatchChannel* channel = nullptr;  // null offline
  std::vector<GO> balls;            // the replay's ball pictures, in rack order
  std::vector<GO> shadows;          // and their shadows
  GO tableObject;                   // the shadows fall away from its centre, as the live ones do
  GO cue, stick;                    // the replay's cue (its rotation is the aim) and its picture
  GO guide;                         // parent of the guide's copies, shown before the strike
  engine::Ref<engine::LineRenderer> aimLine, cueBallLine, objectBallLine;
  GO ghost, wrongBall;
  GO controls;  // the replay buttons, shown while a replay can be watched
  engine::Ref<engine::Text> playCaption, slowCaption;
  GO shield;  // takes the touches meant for the table while a replay runs
  GO banner;  // "REPLAY" over the table
  engine::Ref<engine::Text> bannerText;
  engine::Ref<engine::AudioSource> strikeSound, clickSound, cushionSound, pocketSound;
  // The table camera's layers that hold the live balls, cue and guide.
  uint32_t liveLayers = (1u << 8) | (1u << 9) | (1u << 11);
  float addressSeconds = 0.6f;  // the cue held on its aim before it goes through
  float strokeSeconds = 0.08f;
  float stickTouchX = -3.19f;    // the stick's local x with its tip on the ball
  float holdSeconds = 1.0f;      // the final position, before the live table comes back
  float dropHideSeconds = 1.0f;  // a potted ball disappears this long after it dropped, as on the table

  // The table controller calls it just before the strike's impulse.
  void beginShot();
  // A finished shot is at hand and watching it interrupts nobody.
  bool canWatch() const;
  // From the recorded start, at 1 (normal) or 0.5 (half) speed.
  void watch(float speed);
  void stop();
  // The live table was put in another state: a replay running ends, a shot being recorded is
  // dropped.
  void dropShot();
  bool watching() const { return phase_ != Phase::Idle; }
  float speed() const { return speed_; }
  // The controls: Replay plays at normal speed (Stop while watching); Slow plays at half speed
  // (while watching, it switches between half and normal).
  void pressReplay();
  void pressSlow();

  std::shared_ptr<const physics::Recording> lastShot() const { return recorder_.last(); }
  bool recording() const { return recorder_.recording(); }
  // The replay's world while one runs, else null.
  const physics::Playback* playback() const { return playback_ ? &*playback_ : nullptr; }

  void awake() override;
  void update() override;
  void onDestroy() override;
  // Before the rack's rest check, so a shot ends before the judgement re-spots anything.
  int executionOrder() const override { return -30; }

 private:
  enum class Phase { Idle, Address, Stroke, Run, Hold };
  // What the cue and the guide showed while the shot was aimed.
  struct AimPicture {
    bool shown = false;
    Vector3 cuePosition;
    Quaternion cueRotation;
    Vector3 stickLocal;
    engine::TexturePtr stickTexture;
    std::array<bool, 3> lineShown{};
    std::array<std::vector<Vector3>, 3> lines;
    bool ghostShown = false, wrongShown = false;
    Vector3 ghostPosition, wrongPosition;
  };
  struct BallStart {
    bool shown = false, shadow = false;
    Quaternion rotation;
    physics::BodyId body = 0;
    bool hasBody = false;
  };
  void endShot();
  void captureAim();
  void showAim(bool on);
  void stepReplay(double seconds);
  void placeBalls();
  void sounds(const physics::World& w);
  void finish();
  void refreshControls();
  physics::World* liveWorld() const;

  physics::Recorder recorder_;
  bool watcherShot_ = false;  // recorded from the other device's stream, ended by its hand-over
  AimPicture aim_, shotAim_;
  std::vector<BallStart> starts_, shotStarts_;
  std::optional<physics::Playback> playback_;
  std::vector<int64_t> droppedAt_;  // replay step of each ball's drop, -1 if none
  std::vector<Quaternion> rotations_;
  Phase phase_ = Phase::Idle;
  float speed_ = 1;
  double phaseTime_ = 0, runClock_ = 0;
  uint32_t savedMask_ = 0;
  bool pausedTable_ = false, savedStopTimer_ = false;
  std::weak_ptr<void> channelLife_;  // the channel may go before this does
  int subscription_ = 0;
  MatchDispatch events_;  // silent: the table controller logs what it refuses
};

}  // namespace rl
