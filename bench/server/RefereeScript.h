#pragma once
// Frames for the room bench's refereed players, played out before the run: a rack as the room
// owner sends it, then the strikes (and cue-ball placements) a player would make, each chosen by
// trying it on the daemon's own referee, so the daemon follows every one to the end of the script.
// The shots are the table's: a break at full draw, then pots by the ghost-ball line at the
// nearest balls of the shooter's group at the table's usual weights, a plain hit when none rests.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "platform/physics/World.h"
#include "platform/services/wire/Value.h"
#include "rules/RackLayout.h"
#include "rules/ShotJudge.h"
#include "server/room/FrameReferee.h"
#include "server/room/RefereedRelay.h"

namespace rl::bench {

struct ScriptedShot {
  int seat = 0;                  // 0: the room's owner
  std::optional<Vector3> place;  // cue ball in hand: where it is put first
  wire::Value strike;            // impulse and point, as event 0 carries them
  bool breakShot = false;
  // How the shooter's device closes the shot once it is at rest: its final snapshot (event 6,
  // the referee's own, so an honest device's), then the hand-over (12 turn kept, 9 passed) with
  // the cue ball's place.
  wire::Value snapshot;
  std::uint8_t handOver = 9;
  Vector3 cueAfter;
};

struct FrameScript {
  wire::Value rack;  // balls 1..15, event 198
  std::vector<ScriptedShot> shots;
};

namespace script_detail {

inline std::array<Vector3, 6> pocketCentres() {
  physics::World w{physics::WorldSettings{}};
  const physics::Table table = rules::buildTableWorld(w);
  std::array<Vector3, 6> out;
  for (std::size_t i = 0; i < 6; ++i) out[i] = table.pocketCentres[i].toFloat();
  return out;
}

// Where a placed cue ball may go: on the cloth, clear of every ball in play.
inline bool clearSpot(const rules::TableState& t, Vector3 p) {
  if (!(p.x > -5.0f && p.x < 5.05f && p.y > -3.0f && p.y < 1.7f)) return false;
  for (std::size_t n = 1; n < rules::kBallCount; ++n)
    if (!t.potted[n] && Vector3::distance(t.positions[n], p) < 2 * rules::kBallRadius + 0.05f) return false;
  return true;
}

// The balls the shooter may aim at first.
inline std::vector<int> targets(const rules::TableState& t) {
  std::vector<int> out;
  auto free = [&](int n) { return !t.potted[static_cast<std::size_t>(n)]; };
  if (t.groupsAssigned) {
    const int lo = t.shooterOwnsSolids ? 1 : 9;
    for (int n = lo; n < lo + 7; ++n)
      if (free(n)) out.push_back(n);
    if (out.empty() && free(8)) out.push_back(8);
  } else {
    for (int n = 1; n <= 15; ++n)
      if (n != 8 && free(n)) out.push_back(n);
  }
  return out;
}

inline wire::Value strikeValue(Vector3 impulse, Vector3 at) { return std::vector<Vector3>{impulse, at}; }

}  // namespace script_detail

// One frame of up to `shots` shots from the rack the seed draws. Shorter only when no shot
// tried keeps the frame going.
inline FrameScript playScript(unsigned seed, int shots) {
  using namespace script_detail;
  static const auto pockets = pocketCentres();
  const physics::TableGeometry g = rules::tableGeometry();
  std::mt19937 rng(seed);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi - 1)(rng); };
  FrameScript s;
  std::optional<server::FrameReferee> referee;
  // Tried on a copy; kept when the referee plays it and the frame goes on.
  auto tryShot = [&](int seat, std::optional<Vector3> place, wire::Value strike, bool breakShot = false) {
    ScriptedShot shot;
    shot.seat = seat;
    shot.place = place;
    shot.strike = std::move(strike);
    shot.breakShot = breakShot;
    server::FrameReferee probe = *referee;
    if (shot.place) probe.placed(shot.seat, *shot.place);
    const auto call = probe.strike(shot.seat, shot.strike, 120);
    if (call.kind != server::FrameReferee::Call::Played) return false;
    shot.snapshot = server::RefereedRelay::snapshotOf(call.judgement);
    shot.handOver = call.judgement.turnKept ? 12 : 9;
    shot.cueAfter = call.judgement.positions[0];
    *referee = std::move(probe);
    s.shots.push_back(std::move(shot));
    return true;
  };
  // The break: from the spot the referee puts the cue ball on, at the apex, at full draw. A rack
  // whose every break ends the frame (the 8 down) is racked again.
  for (int racks = 0; racks < 8 && s.shots.empty(); ++racks) {
    const auto balls = rack::rackPositions(g.footSpot.toFloat(), rules::kBallRadius, uniform);
    s.rack = std::vector<Vector3>(balls.begin(), balls.end());
    referee = server::FrameReferee::fromRack(s.rack, 1);
    if (!referee) return s;
    const Vector3 from = referee->table().positions[0];
    const Vector3 aim = (rack::breakAim(g.footSpot.toFloat(), 1) - from).normalized();
    for (int steps : {50, 48, 46, 44})
      if (s.shots.empty())
        tryShot(0, std::nullopt, strikeValue(aim * (steps * 0.031f * rack::kBreakStrength), from), true);
  }
  if (s.shots.empty()) return s;
  while (static_cast<int>(s.shots.size()) < shots) {
    const int seat = referee->shooter();
    const rules::TableState& t = referee->table();
    server::FrameReferee probe = *referee;
    probe.placed(seat, Vector3{0.0f, -0.69f, -0.24f});
    const bool inHand = probe.table().cueBallPlaced.has_value();
    auto order = targets(t);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
      return Vector3::distance(t.positions[static_cast<std::size_t>(a)], t.positions[0]) <
             Vector3::distance(t.positions[static_cast<std::size_t>(b)], t.positions[0]);
    });
    bool played = false;
    int tried = 0;
    for (int ball : order) {
      const Vector3 target = t.positions[static_cast<std::size_t>(ball)];
      for (const Vector3& pocket : pockets) {
        if (played || tried > 24) break;
        Vector3 u = pocket - target;
        u.z = 0;
        u = u.normalized();
        const Vector3 ghost = target - u * (2 * rules::kBallRadius);
        Vector3 cue = t.positions[0];
        if (inHand) {
          cue = target - u * (2 * rules::kBallRadius + 1.0f);
          if (!clearSpot(t, cue)) continue;
        }
        Vector3 d = ghost - cue;
        d.z = 0;
        d = d.normalized();
        if (d.x * u.x + d.y * u.y < 0.6f) continue;  // too thin a cut to play
        ++tried;
        const int steps = 18 + uniform(0, 22);
        played = tryShot(seat, inHand ? std::optional<Vector3>(cue) : std::nullopt,
                         strikeValue(d * (static_cast<float>(steps) * 0.031f), cue));
      }
      if (played || tried > 24) break;
    }
    // No pot on: straight at the nearest ball, at half draw, or any line the referee plays on.
    for (int k = 0; k < 16 && !played; ++k) {
      Vector3 cue = inHand ? Vector3{-2.9f, -0.69f, -0.24f} : t.positions[0];
      if (inHand && !clearSpot(t, cue)) cue = {-4.0f, 1.2f, -0.24f};
      Vector3 d{std::cos(k * 0.3927f), std::sin(k * 0.3927f), 0};
      if (k == 0 && !order.empty()) {
        d = t.positions[static_cast<std::size_t>(order.front())] - cue;
        d.z = 0;
        d = d.normalized();
      }
      played = tryShot(seat, inHand ? std::optional<Vector3>(cue) : std::nullopt, strikeValue(d * 0.87f, cue));
    }
    if (!played) break;
  }
  return s;
}

}  // namespace rl::bench
