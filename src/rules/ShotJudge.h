#pragma once
// The shot judge: one shot of a frame simulated and refereed without a scene. It lays the table
// out as the game scene does, puts the balls where the table state says, applies the strike the
// wire carries at the start of a tick, steps the world at the scene's fixed step until every ball
// in play is at rest, hands the contacts and pocket entries to the rules in the order the scene's
// ball bodies get them, and returns the rules' judgement with the balls' end positions. The same
// state and strike give the same judgement, bit for bit, on every build of the same code.

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/math/Vector.h"
#include "platform/physics/Replay.h"
#include "platform/physics/Table.h"
#include "platform/physics/World.h"
#include "rules/FrameState.h"

namespace rl::rules {

// Ball index: 0 the cue ball, n the ball numbered n.
inline constexpr std::size_t kBallCount = 16;

// The table as the game scene builds it: the standard table with its ball-return rail beside it,
// balls on layer 8, and layer 11 for the cue ball until the first-contact correction has run.
inline constexpr Vector3 kRailTop{6.4f, 1.9f, 5.45f};
inline constexpr Vector3 kRailBottom{6.4f, -3.8f, 5.75f};
inline constexpr int kBallLayer = 8;
inline constexpr int kArmedCueBallLayer = 11;
inline constexpr float kBallRadius = 0.19f;
// What the table's ball bodies carry (the scene's components hold these in floats).
inline constexpr float kBallMass = 0.06f;
inline constexpr float kBallSpinCapF = 350.0f;
inline constexpr double kFixedStep = 1.0 / 320.0;
inline constexpr float kClothZ = -0.24f;  // a ball's centre on the cloth
// Where a ball in play lies: held at the cloth's height. A drop frees it and sends it down at once.
inline bool onCloth(Vector3 p, Vector3 v) { return std::abs(p.z - kClothZ) < 1e-4f && std::abs(v.z) < 1e-6f; }
physics::TableGeometry tableGeometry();
physics::Table buildTableWorld(physics::World& world);
// A ball body exactly as the scene's rigid body adds it.
physics::BallDesc tableBall(std::size_t index, Vector3 position);
// "WhiteBall", "Ball1".."Ball15".
std::string ballTag(std::size_t index);

// The point where the cue ball, sent along direction from cueBall, first meets an object ball,
// as the aiming guide finds it; nothing when the line meets a cushion first, nothing at all, or
// a ball the shooter may not hit first. The table puts the cue ball there once the shot's line
// reaches something, so that the contact is the one the guide showed.
std::optional<Vector3> firstContactPoint(const physics::World& world, Vector3 cueBall, Vector3 direction,
                                         bool playersHaveTypes, bool shooterOwnsSolids);

// The table before the shot, as both devices hold it once the last shot came to rest.
struct TableState {
  std::array<Vector3, kBallCount> positions{};
  std::array<bool, kBallCount> potted{};  // out of play; for the cue ball: off the table
  bool groupsAssigned = false;
  bool shooterOwnsSolids = false;  // the shooter's group, once assigned
  bool breakShot = true;           // no shot of the frame has been judged yet
  int calledPocket = 0;            // 1..6: the pocket the shooter called
  bool callPocketBlack = false, callPocketAll = false;
  bool offline = false;  // both players on one device (the rules differ only in who is told)
  // Ball in hand: where the shooter put the cue ball (the last CueBallPlaced). A cue ball off the
  // table and not placed comes back on the centre spot, as a turn starts with it.
  std::optional<Vector3> cueBallPlaced;
};

// The strike as event 0 carries it.
struct StrikeInput {
  Vector3 impulse, at;
};

enum class FrameResult { None, ShooterWon, ShooterLost };

struct Judgement {
  std::array<Vector3, kBallCount> positions{};  // at rest, the cue ball re-spotted where the rules put it
  std::array<bool, kBallCount> potted{};
  std::vector<int> pottedThisShot;  // ball indices in the order they dropped (0: the cue ball)
  bool foul = false;
  std::string fault;  // the fault text when there is one (a foul may have none: no legal pot)
  bool turnKept = false;
  bool cueBallInHand = false;  // the next shooter has it in hand
  bool groupsAssigned = false;
  bool shooterOwnsSolids = false;
  FrameResult result = FrameResult::None;
  bool cameToRest = true;  // false: stopped after the step limit, judged as it lay
  std::uint64_t ticks = 0;
  FrameState frame;  // the rules' facts after the judgement
};

struct JudgeOptions {
  // A shot that has not come to rest by then is stopped and judged as it lies.
  double maxSeconds = 120;
  // When given, records the shot's physics from the strike to rest (the world and every change
  // the judge made to it), for playing the bare simulation of the same shot again.
  physics::Recorder* record = nullptr;
};

// Judges one shot. The table state must be one the game can reach (balls on the cloth and apart).
Judgement judgeShot(const TableState& table, const StrikeInput& strike, const JudgeOptions& options = {});

}  // namespace rl::rules
