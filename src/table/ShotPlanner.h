#pragma once
// The computer's thinking about one shot, on its own copy of the table's world: where to put
// the cue ball when it is in hand, which pot to play (or which safety), with what power and
// spin. The work is counted in units (a sphere cast or a simulated step is one) and done in
// slices, so a frame gives it only what its budget allows.

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "platform/physics/World.h"
#include "table/BotLevels.h"

namespace rl {

// What the planner knows of the table at the start of the turn.
struct TableFacts {
  physics::BodyId cueBody = 0;
  struct Ball {
    int number = 0;
    physics::BodyId body = 0;
  };
  std::vector<Ball> balls;             // object balls in play
  std::vector<physics::Vec3> pockets;  // aim points, pocket 1 first (2 and 5 the side pockets)
  bool openTable = true;               // no groups yet
  bool ownSolids = false;
  bool onTheBlack = false;  // the shooter's group is down
  bool inHand = false;
  double handXMin = -5.17, handXMax = 5.2, handYMin = -3.1, handYMax = 1.8;
  double impulsePerStep = 0.031;  // cue impulse per power step
  double ballMass = 0.06, ballRadius = 0.19;
  double opponentAimSigma = 0.65;  // what the computer expects of the other player, degrees
};

// The shot decided: aim, power and tip as the table controller takes them.
struct PlannedShot {
  bool found = false;  // false: nothing legal to aim at; play anything
  bool safety = false;
  int ball = 0, pocket = 0;              // object ball number; 1-based pocket, 0 for a safety
  physics::Vec3 aimAt;                   // where the cue ball is sent: the ghost ball's centre, or a point on a ball
  double speed = 0;                      // cue ball speed off the tip, units/s
  int steps = 1;                         // power steps for that speed
  double side = 0, vertical = 0;         // tip offset across the shot and down the ball (+ below the centre: draw)
  double chance = 0;                     // the computer's own estimate of the pot
  double aimError = 0;                   // degrees the struck line will stray from aimAt (drawn for the level)
  std::optional<physics::Vec3> placeAt;  // where the cue ball goes first, when it is in hand
};

// A pot as the geometry sees it from one cue ball position.
struct PotOption {
  int ball = 0, pocket = 0;
  physics::Vec3 ghost;
  double cutDegrees = 0, cueRun = 0, objectRun = 0, chance = 0;
};

// Every pot that is on from cue, likeliest first; a cast for each path. work counts the casts.
std::vector<PotOption> potOptions(const physics::World& w, const TableFacts& facts, physics::Vec3 cue,
                                  const std::vector<int>& legal, double maxCutDegrees, double aimSigma, long& work);

class ShotPlanner {
 public:
  ShotPlanner(const physics::World& live, TableFacts facts, const BotSkill& skill, std::uint32_t seed);

  // Works until the plan is ready or the budget (work units) is spent; the budget is charged.
  // True once the plan is ready.
  bool think(long& budget);
  bool ready() const { return phase_ == Phase::Done; }
  const PlannedShot& shot() const { return shot_; }
  // Work done so far, in units.
  long work() const { return work_; }
  int simulations() const { return simulations_; }

  // Power steps (1..50) for a cue ball speed.
  int stepsFor(double speed) const;

 private:
  enum class Phase { Place, Options, Simulate, Safety, Decide, Done };
  struct Outcome {
    int firstHit = -1;  // ball number; -1 nothing
    bool cushionAfterContact = false, scratch = false, finished = false;
    std::vector<int> potted;
    physics::Vec3 cueEnd;
  };
  struct Candidate {
    PlannedShot shot;
    Outcome outcome;
    double score = -1e9;
  };
  // One candidate played ahead on a copy of the planner's world, a slice at a time.
  struct Simulation {
    physics::World world;
    Outcome outcome;
    int steps = 0;
  };

  bool legal(int number) const;
  std::vector<int> legalBalls() const;
  physics::Vec3 cuePosition() const { return world_.position(facts_.cueBody); }
  bool spotFree(physics::Vec3 spot) const;
  void makePlaceSpots();
  void addGridSpots();
  double scoreSpot(physics::Vec3 spot, long& budget);
  void makeVariants();
  void makeSafeties();
  void makeKicks();
  void startSimulation(const PlannedShot& s);
  bool runSimulation(long& budget);  // true when it has finished
  double judge(const Candidate& c);  // attack or safety score from the outcome
  PlannedShot fromOption(const PotOption& o, double speedScale, double vertical) const;
  PlannedShot simplePot(const PotOption& o) const;
  PlannedShot legalHit() const;
  void decide();

  physics::World world_;
  TableFacts facts_;
  BotSkill skill_;
  std::mt19937 rng_;
  Phase phase_ = Phase::Options;
  PlannedShot shot_;
  std::vector<physics::Vec3> spots_;
  std::size_t nextSpot_ = 0;
  physics::Vec3 bestSpot_;
  double bestSpotScore_ = -1;
  bool gridTried_ = false;
  bool handFallback_ = false;  // no pot from any spot: weighing spots round each legal ball
  std::vector<PotOption> options_;
  std::vector<Candidate> candidates_, safeties_;
  std::size_t nextCandidate_ = 0;
  bool inSafeties_ = false;
  bool kicksTried_ = false;
  std::optional<Simulation> sim_;
  long work_ = 0;
  int simulations_ = 0;
};

}  // namespace rl
