/*
 * Follows one frame shot by shot: the rack lays the table, placements and pocket calls add the
 * shooter's choices, and each strike is judged on that table, whose outcome is stored for the next
 * one. What the seat not at the table sends is ignored. The groups are kept from the shooter's
 * side, so they flip whenever the seat changes.
 */
#include "server/room/FrameReferee.h"

#include <cmath>
#include <exception>
#include <vector>

#include "rules/RackLayout.h"

namespace rl::server {

namespace {
bool finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// Inside the cushions' noses, at the cloth's height: where a ball at rest can lie.
bool onBed(Vector3 p) {
  // The height may be off by a tenth: z = -0.30 lies on the cloth, z = 0 does not.
  return finite(p) && p.x > -5.355f && p.x < 5.393f && p.y > -3.288f && p.y < 1.995f && std::abs(p.z + 0.24f) < 0.1f;
}
// Anything stronger than the game's hardest break is no strike a device makes.
constexpr float kMaxImpulse = 1000.0f, kMaxReach = 20.0f;
// The limit is per component, not on the length: (1000, 1000, 1000) is within 1000.
bool within(Vector3 v, float limit) {
  return std::abs(v.x) <= limit && std::abs(v.y) <= limit && std::abs(v.z) <= limit;
}
}  // namespace

std::optional<FrameReferee> FrameReferee::fromRack(const wire::Value& rack, int table) {
  const auto* balls = std::get_if<std::vector<Vector3>>(&rack);
  if (!balls || balls->size() < rules::kBallCount - 1) return std::nullopt;
  FrameReferee f;
  // The rack's content starts at ball 1, so its element 0 goes to position 1; position 0 is the
  // cue ball's.
  for (std::size_t n = 1; n < rules::kBallCount; ++n) {
    const Vector3 p = (*balls)[n - 1];
    if (!onBed(p)) return std::nullopt;
    f.table_.positions[n] = p;
  }
  // Where the game puts the cue ball for the break until its shooter moves it.
  f.table_.positions[0] = rack::breakSpot(rules::tableGeometry().headSpot.toFloat(), 1);
  // Tables up to 1 call no pocket, 2 and 3 only the black's, 4 and above every one.
  f.table_.callPocketBlack = table > 1;
  f.table_.callPocketAll = table > 3;
  return f;
}

void FrameReferee::placed(int seat, const wire::Value& content) {
  const auto* p = std::get_if<Vector3>(&content);
  if (seat != shooter_ || !inHand_ || !p || !onBed(*p)) return;
  table_.cueBallPlaced = *p;
  table_.positions[0] = *p;
}

void FrameReferee::pocketCalled(int seat, const wire::Value& content) {
  const auto* i = std::get_if<std::int32_t>(&content);
  if (seat != shooter_ || !i || *i < 0 || *i >= 6) return;
  // The wire counts pockets from 0, the table from 1, because 0 there means none called.
  table_.calledPocket = *i + 1;
}

void FrameReferee::turnPassed(int seat) {
  // After a strike the turn is the judgement's; only a turn that ran out unplayed passes here.
  if (seat != shooter_) return;
  shooter_ = 1 - shooter_;
  table_.shooterOwnsSolids = !table_.shooterOwnsSolids;
  table_.calledPocket = 0;
  table_.cueBallPlaced.reset();
}

FrameReferee::Call FrameReferee::strike(int seat, const wire::Value& content, double maxSeconds) {
  if (seat != shooter_) return {};
  const auto* a = std::get_if<std::vector<Vector3>>(&content);
  if (!a || a->size() != 2 || !finite((*a)[0]) || !finite((*a)[1]) || !within((*a)[0], kMaxImpulse) ||
      !within((*a)[1], kMaxReach))
    return {Call::Lost, -1, -1, "a malformed strike", {}};
  rules::Judgement j;
  try {
    rules::JudgeOptions o;
    o.maxSeconds = maxSeconds;
    j = rules::judgeShot(table_, {(*a)[0], (*a)[1]}, o);
  } catch (const std::exception& e) {
    return {Call::Lost, -1, -1, std::string("the judge failed: ") + e.what(), {}};
  }
  // Tested before the result, which counts only for a shot that finished. A Lost or Won return
  // leaves table_ as it was before the strike.
  if (!j.cameToRest) return {Call::Lost, -1, -1, "a shot that did not come to rest in time", {}};
  if (j.result == rules::FrameResult::ShooterWon) return {Call::Won, shooter_, -1, {}, std::move(j)};
  if (j.result == rules::FrameResult::ShooterLost) return {Call::Won, 1 - shooter_, -1, {}, std::move(j)};
  table_.positions = j.positions;
  table_.potted = j.potted;
  table_.groupsAssigned = j.groupsAssigned;
  table_.shooterOwnsSolids = j.shooterOwnsSolids;
  table_.breakShot = false;
  table_.calledPocket = 0;
  table_.cueBallPlaced.reset();
  inHand_ = j.cueBallInHand;
  // The judgement's groups are still the striker's here; if seat 0 has solids (true) and misses,
  // seat 1 shoots with false.
  if (!j.turnKept) {
    shooter_ = 1 - shooter_;
    table_.shooterOwnsSolids = !table_.shooterOwnsSolids;
  }
  return {Call::Played, -1, shooter_, {}, std::move(j)};
}

}  // namespace rl::server
