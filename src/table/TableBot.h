#pragma once
// A player made of code, at one of three levels for each side of the table. On its turn it
// calls a pocket if one is needed, thinks within a budget of work per frame (ShotPlanner),
// places the cue ball when it is in hand, aims, holds the aim and draws the cue back where a
// watcher can see it, and plays the shot through the same fields a finger would set. Its
// turn runs on the clock like a person's.

#include <array>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/math/Vector.h"
#include "table/BotLevels.h"
#include "table/ShotPlanner.h"

namespace rl {

class CueController;

class TableBot : public engine::Component {
 public:
  std::vector<Vector3> pockets;                                        // aim points, pocket 1 first
  std::array<BotLevel, 2> levels{BotLevel::Medium, BotLevel::Medium};  // player 1's, player 2's
  std::array<bool, 2> plays{true, true};                               // which players it plays (offline turns)
  float thinkSeconds = 0.8f;  // the aim is held at least this long before the shot
  float pullSeconds = 0.35f;  // of which the last part draws the cue back
  // Planner units a frame may spend (a cast or a simulated step each, about a microsecond
  // here): with a slice's overrun, a few milliseconds even on a loaded phone-class core.
  long workPerFrame = 1000;
  std::uint32_t seed = 1;  // of the aim and power errors
  // Switched on while the computer is at the table, so touches reach nothing under it.
  engine::Ref<engine::GameObject> touchShield;

  // One line per shot and one for the result.
  std::function<void(const std::string&)> report;
  // What each shot came to, once the table has judged it.
  struct ShotRecord {
    int player = 0;
    BotLevel level = BotLevel::Medium;
    bool breakShot = false, safety = false;
    int pottedOwn = 0;  // object balls potted, the 8 not counted
    bool foul = false;
    bool turnKept = false;
  };
  std::function<void(const ShotRecord&)> onShot;
  // The frame's result, player 1 or 2.
  std::function<void(int winner)> onResult;

  int shotsPlayed() const { return shots_; }
  bool finished() const { return finished_; }
  bool thinking() const { return planner_.has_value() && !planned_; }
  // Seconds the current aim has been held, or -1 while there is none.
  double holdingFor() const;
  // Planner units spent in the last frame.
  long lastFrameWork() const { return lastFrameWork_; }
  // The shot last decided (the one in play, or just judged).
  const PlannedShot& plannedShot() const { return shot_; }

  void update() override;
  void onDisable() override;

  // The geometric pick from a cue ball position, at medium level (pocket calls use it).
  PlannedShot quickPlan(Vector3 cueBall) const;

 private:
  TableFacts facts() const;
  bool playsNow() const;
  bool ballDropping() const;
  // Whose turn and after how many judged shots: a plan is this turn's only.
  std::pair<int, int> turnKey(const CueController& cc) const;
  void lockTouches(bool on);
  void place(CueController& cc, Vector3 at);
  void aim(CueController& cc);
  void pull(CueController& cc, float fraction);
  void shoot(CueController& cc);
  void noteFault(const std::string& message);
  void noteOutcome(const CueController& cc);
  void reset();

  std::optional<ShotPlanner> planner_;
  std::pair<int, int> planKey_{-1, -1};
  bool planned_ = false;
  PlannedShot shot_;
  double aimedAt_ = -1;
  Quaternion aimRotation_;
  std::optional<Vector3> stickRest_;
  long lastFrameWork_ = 0;
  int shots_ = 0;
  bool finished_ = false;
  bool awaitingOutcome_ = false;
  bool touchesLocked_ = false;
  int shooter_ = 1;
  int solidsBefore_ = 0, stripesBefore_ = 0;
  bool breakShot_ = false;
  int judgedBefore_ = 0;
  std::vector<std::string> faults_;  // this shot's, in the order they were seen
  // The errors of shot n come from a generator of its own, seeded from the frame's seed and n:
  // a turn thought again (a replay watched meanwhile pauses the table) draws the same numbers.
  std::uint32_t shotSeed() const;
};

}  // namespace rl
