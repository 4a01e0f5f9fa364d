/*
 * Checks the shot judge against the live table. At each strike the callback set by attach reads
 * the table, asks judgeShot for its verdict and holds it as pending. The comparison waits until
 * the next strike, or finish for the last shot, because only then has the table judged the shot
 * itself. Mismatches are gathered as text in differences and do not interrupt play.
 */
#include "table/JudgeWatch.h"

#include <cstring>
#include <sstream>

#include "platform/rigidbody/Rigidbody.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"
#include "table/BallBodies.h"
#include "table/CueController.h"
#include "table/FrameState.h"

namespace rl {

namespace {
std::string str(Vector3 v) {
  std::ostringstream o;
  // Nine significant digits tell any two different floats apart, so even a last-bit mismatch in x
  // or y shows in the message.
  o.precision(9);
  o << v.x << "," << v.y;
  return o.str();
}
LockZPosition* script(size_t i) { return sceneObjects().balls[i]->getComponent<LockZPosition>(); }
Vector3 at(size_t i) { return sceneObjects().balls[i]->getComponent<rigidbody::Rigidbody>()->position(); }

rules::TableState tableNow(const GameSession& g) {
  const FrameState& f = frameOf(g);
  rules::TableState t;
  for (size_t i = 0; i < rules::kBallCount && i < sceneObjects().balls.size(); ++i) {
    t.positions[i] = at(i);
    // The cue ball, index 0, is never passed as potted.
    t.potted[i] = i > 0 && script(i)->potted;
  }
  t.groupsAssigned = f.playersHaveTypes;
  t.shooterOwnsSolids = f.ownSolids;
  // checkShot sets ballsStruck when it judges the frame's first shot, so a strike counts as the
  // break only until then.
  t.breakShot = !f.ballsStruck;
  t.calledPocket = f.calledPocketID;
  t.callPocketBlack = f.callPocketBlack;
  t.callPocketAll = f.callPocketAll;
  t.offline = g.match.offlineMode;
  return t;
}
}  // namespace

// The callback captures this object, so the watch must stay in place and alive as long as the
// table can strike.
void JudgeWatch::attach(CueController& table) {
  table_ = &table;
  pending_ = false;
  table.struck = [this](const match::Strike& s) {
    // The previous shot is compared first, while judged_ and shooter_ still describe it and before
    // the shot number moves on.
    if (pending_) compare(false);
    ++shots;
    const GameSession& g = session();
    judged_ = rules::judgeShot(tableNow(g), {s.impulse, s.at});
    // Kept now because the turn may have passed to the other player by the time of the comparison.
    shooter_ = frameOf(g).offlinePlayerTurn;
    judgedBefore_ = table_->shotsJudged;
    pending_ = true;
  };
}

void JudgeWatch::finish() {
  if (pending_) compare(true);
  // Clearing the flag makes a second call do nothing.
  pending_ = false;
}

void JudgeWatch::compare(bool frameOver) {
  const rules::Judgement& j = judged_;
  // If the count was 4 at the strike it must now be 5; otherwise the table's state does not belong
  // to this verdict.
  if (table_->shotsJudged != judgedBefore_ + 1) {
    ++unjudged;  // the table ran out of time on it and passed the turn unjudged
    return;
  }
  ++compared;
  pots += static_cast<int>(j.pottedThisShot.size());
  fouls += j.foul ? 1 : 0;
  auto differ = [&](const std::string& what) { differences.push_back("shot " + std::to_string(shots) + ": " + what); };
  const FrameState& f = frameOf(session());
  for (size_t n = 1; n < rules::kBallCount; ++n)
    if (script(n)->potted != j.potted[n])
      differ("ball " + std::to_string(n) + (j.potted[n] ? " potted by the judge only" : " potted on the table only"));
  for (size_t n = 0; n < rules::kBallCount; ++n) {
    if (j.potted[n] || (n == 0 && (j.cueBallInHand || frameOver))) continue;  // in hand: the bot moves it
    const Vector3 p = at(n);
    // Compares bits, z included, so 0.0 and -0.0 differ here although == would call them equal.
    if (std::memcmp(&p, &j.positions[n], sizeof p) != 0)
      differ("ball " + std::to_string(n) + " at " + str(p) + ", judged " + str(j.positions[n]));
  }
  if (table_->lastJudgedFault != j.fault) differ("fault '" + table_->lastJudgedFault + "', judged '" + j.fault + "'");
  if (f.playersHaveTypes != j.groupsAssigned) differ("groups assigned differ");
  // Player two holds the opposite of player one's group: with shooter_ 2 and
  // offlinePlayer1OwnSolid true, the shooter has stripes.
  const bool shooterSolids = shooter_ == 1 ? f.offlinePlayer1OwnSolid : !f.offlinePlayer1OwnSolid;
  if (j.groupsAssigned && shooterSolids != j.shooterOwnsSolids) differ("the shooter's group differs");
  // A finished frame has no next turn, so the result is compared in its place.
  if (frameOver) {
    const auto result = table_->shooterWon ? rules::FrameResult::ShooterWon : rules::FrameResult::ShooterLost;
    if (j.result != result) differ("the result differs");
  } else {
    if (j.result != rules::FrameResult::None) differ("judged a result the table did not");
    if ((f.offlinePlayerTurn == shooter_) != j.turnKept) differ("the turn differs");
  }
}

}  // namespace rl
