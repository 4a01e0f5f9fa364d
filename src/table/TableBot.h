#pragma once
// A player made of code: when the local player is to shoot it calls a pocket if one is
// needed, places the cue ball when it is in hand, picks an object ball and pocket it can make
// (or a safe full hit), and plays the shot through the same fields a finger would set.

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/math/Vector.h"

namespace rl {

class CueController;

class TableBot : public engine::Component {
 public:
  std::vector<Vector3> pockets;  // aim points, pocket 1 first
  float thinkSeconds = 0.8f;     // the aim is held this long before the shot, so a watcher can follow
  // One line per shot and one for the result.
  std::function<void(const std::string&)> report;

  int shotsPlayed() const { return shots_; }
  bool finished() const { return finished_; }

  void update() override;

  struct Plan {
    bool found = false;
    int ball = 0;      // object ball number
    int pocket = 0;    // 1-based
    Vector3 aimAt;     // the ghost ball's centre, or the ball itself for a safety
    float cutDegrees = 0;
    float speed = 0;   // cue ball speed off the tip, units/s
  };
  // The best shot from the cue ball's place, or a safety at the nearest legal ball.
  Plan plan(Vector3 cueBall) const;

 private:
  bool legal(int number) const;
  // Power-bar steps that send the cue ball off at this speed with the cue in use (1..50).
  int stepsForSpeed(float unitsPerSecond) const;
  void placeCueBall(CueController& cc);
  void aim(CueController& cc);
  void shoot(CueController& cc);
  void noteFault(const std::string& message);
  void noteOutcome(const CueController& cc);
  double readySince_ = -1;
  int shots_ = 0;
  bool finished_ = false;
  bool awaitingOutcome_ = false;
  int shooter_ = 1;
  int solidsBefore_ = 0, stripesBefore_ = 0;
  bool breakShot_ = false;
  int judgedBefore_ = 0;
  std::vector<std::string> faults_;  // this shot's, in the order they were seen
  Plan lastPlan_;
};

}  // namespace rl
