#include "table/TableBot.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/engine/Engine.h"
#include "platform/physics/Table.h"
#include "platform/rigidbody/PhysicsWorld.h"
#include "state/GameManager.h"
#include "table/CueController.h"
#include "table/EightBallRules.h"
#include "table/TableDisplays.h"

namespace rl {

using engine::GameObject;

namespace {
GameManager& gm() { return GameManager::Instance(); }
constexpr float kR = 0.19f;

bool pathClear(const rigidbody::PhysicsWorld& w, Vector3 from, Vector3 to, const std::string& expectTag) {
  Vector3 d = to - from;
  float len = d.magnitude();
  if (len < 1e-4f) return true;
  auto hit = w.sphereCast(from, d / len, kR, len, 1u << 8, false);
  if (!hit) return true;
  if (!expectTag.empty() && hit->tag == expectTag) return true;
  return hit->distance >= len - 0.02f;
}
}  // namespace

bool TableBot::legal(int n) const {
  GameManager& g = gm();
  if (n < 1 || n > 15) return false;
  if (!g.playersHaveTypes) return n != 8;
  if (rules::groupComplete(g)) return n == 8;
  return g.ownSolids ? n < 8 : n > 8;
}

int TableBot::stepsForSpeed(float unitsPerSecond) const {
  const float perStep = (0.03f + 0.001f * static_cast<float>(gm().cuePower + 1)) / static_cast<float>(physics::TableGeometry{}.ballMass);
  return std::clamp(static_cast<int>(std::lround(unitsPerSecond / perStep)), 1, 50);
}

TableBot::Plan TableBot::plan(Vector3 cue) const {
  GameManager& g = gm();
  Plan best;
  const rigidbody::PhysicsWorld* w = rigidbody::PhysicsWorld::of(engine());
  if (!w) return best;
  float bestScore = 1e9f;
  Plan safety;
  float safetyDist = 1e9f;
  for (size_t n = 1; n < g.balls.size(); ++n) {
    GameObject* b = g.balls[n].get();
    if (!b || !b->activeInHierarchy() || !legal(static_cast<int>(n))) continue;
    auto* body = b->getComponent<rigidbody::Rigidbody>();
    if (!body || body->getConstraints() == 0) continue;  // already dropping
    Vector3 bp = b->position();
    const std::string tag = b->tag;
    float dc = (bp - cue).magnitude();
    if (dc < safetyDist && pathClear(*w, cue, bp, tag)) {
      safetyDist = dc;
      safety = {true, static_cast<int>(n), 0, bp, 0, std::clamp(3.6f + 0.9f * dc, 4.0f, 8.2f)};
    }
    for (size_t p = 0; p < pockets.size(); ++p) {
      Vector3 pocket{pockets[p].x, pockets[p].y, bp.z};
      Vector3 toPocket = pocket - bp;
      float dp = toPocket.magnitude();
      if (dp < 1e-3f) continue;
      Vector3 ghost = bp - toPocket / dp * (2 * kR);
      Vector3 aim = ghost - cue;
      float da = aim.magnitude();
      if (da < 1e-3f) continue;
      float cosCut = Vector3::dot(aim / da, toPocket / dp);
      float cut = std::acos(std::clamp(cosCut, -1.0f, 1.0f)) * kRad2Deg;
      if (cut > 70) continue;
      if (!pathClear(*w, cue, ghost, tag)) continue;
      if (!pathClear(*w, bp + toPocket / dp * (2.05f * kR), pocket, "")) continue;
      float score = cut * 1.5f + da * 2 + dp * 3;
      if (score < bestScore) {
        bestScore = score;
        float travel = da + dp / std::max(0.3f, cosCut);
        // Enough to carry the object ball past the pocket, not so much that it rattles out.
        best = {true, static_cast<int>(n), static_cast<int>(p) + 1, ghost, cut, std::clamp(2.6f + 0.77f * travel, 2.9f, 14.0f)};
      }
    }
  }
  return best.found ? best : safety;
}

void TableBot::placeCueBall(CueController& cc) {
  GameManager& g = gm();
  auto* rb = cc.gameObject().getComponent<rigidbody::Rigidbody>();
  if (!rb) return;
  const float xMax = g.ballsStriked ? 5.2f : -2.74f;
  // Try spots behind each makeable ball's line to its pocket; keep the one with the best plan.
  Vector3 bestSpot = cc.gameObject().position();
  const Plan here = plan(bestSpot);
  float bestCut = here.found && here.pocket ? here.cutDegrees : 1e9f;
  for (float x = -5.1f; x <= xMax; x += 0.45f)
    for (float y = -3.05f; y <= 1.75f; y += 0.45f) {
      Vector3 spot{x, y, cc.gameObject().position().z};
      bool free = true;
      for (size_t n = 1; n < g.balls.size() && free; ++n)
        if (GameObject* b = g.balls[n].get(); b && b->activeInHierarchy())
          free = (b->position().xy() - spot.xy()).magnitude() >= 0.45f;
      if (!free) continue;
      Plan p = plan(spot);
      if (p.found && p.pocket && p.cutDegrees < bestCut) {
        bestCut = p.cutDegrees;
        bestSpot = spot;
      }
    }
  rb->setPosition(bestSpot);
  rb->setVelocity({});
  if (GameObject* hand = g.ballHand.get()) hand->setActive(false);  // as a finger picking it up would
}

void TableBot::aim(CueController& cc) {
  GameManager& g = gm();
  Vector3 cue = cc.gameObject().position();
  Plan p;
  if (!g.ballsStriked) {
    // The break: full power at the apex ball.
    p = {true, 0, 0, Vector3{2.7f, -0.69f, cue.z}, 0, 1e9f};
  } else {
    p = plan(cue);
  }
  if (!p.found) p = {true, 0, 0, cue + Vector3{1, 0, 0}, 0, 4.6f};
  Vector3 d = p.aimAt - cue;
  if (GameObject* c = cc.cue.get()) {
    c->setPosition({cue.x, cue.y, c->position().z});
    c->setRotation(Quaternion::eulerZ(std::atan2(d.y, d.x) * kRad2Deg));
  }
  cc.drawTargetLines();
  lastPlan_ = p;
}

void TableBot::shoot(CueController& cc) {
  GameManager& g = gm();
  shooter_ = g.offlinePlayerTurn;
  solidsBefore_ = g.solidPoted;
  stripesBefore_ = g.stripedPoted;
  breakShot_ = !g.ballsStriked;
  judgedBefore_ = cc.shotsJudged;
  faults_.clear();
  cc.trickShotAdd = {};
  cc.steps = stepsForSpeed(lastPlan_.speed);
  cc.shouldShot = true;
  // What releasing the power bar and lifting the finger off the ball would do.
  cc.HideAllControllers();
  if (GameObject* hand = g.ballHand.get()) hand->setActive(false);
  cc.canRun = true;  // the lifted finger: an online shooter streams only after it
  awaitingOutcome_ = true;
  ++shots_;
}

void TableBot::noteFault(const std::string& message) {
  if (!message.empty() && std::find(faults_.begin(), faults_.end(), message) == faults_.end())
    faults_.push_back(message);
}

void TableBot::noteOutcome(const CueController& cc) {
  GameManager& g = gm();
  if (cc.shotsJudged > judgedBefore_) noteFault(cc.lastJudgedFault);
  std::ostringstream line;
  line << "shot " << shots_ << ": player " << shooter_;
  if (breakShot_) line << " breaks";
  else if (lastPlan_.pocket) line << " aims ball " << lastPlan_.ball << " at pocket " << lastPlan_.pocket;
  else if (lastPlan_.ball) line << " plays safe on ball " << lastPlan_.ball;
  else line << " plays without a target";
  line << "; potted " << (g.solidPoted - solidsBefore_) << " solid(s), " << (g.stripedPoted - stripesBefore_) << " stripe(s)";
  for (size_t i = 0; i < faults_.size(); ++i) line << (i == 0 ? "; foul: " : ", ") << faults_[i];
  if (report) report(line.str());
}

void TableBot::update() {
  GameManager& g = gm();
  CueController* cc = g.cueController.get();
  if (!cc || finished_) return;
  // A foul seen while the balls run, which the judgement may overwrite with another.
  if (awaitingOutcome_) noteFault(g.faultMessage);
  if (cc->resultShown) {
    if (awaitingOutcome_) noteOutcome(*cc);
    awaitingOutcome_ = false;
    finished_ = true;
    // Offline the banner speaks for the player who played the deciding shot.
    int winner = cc->resultWinning ? shooter_ : 3 - shooter_;
    if (report)
      report("result: player " + std::to_string(winner) + " wins after " + std::to_string(shots_) + " shots (" +
             std::to_string(g.solidPoted) + " solids and " + std::to_string(g.stripedPoted) + " stripes potted)");
    return;
  }
  const bool ready = cc->isServer && !cc->ballsInMovement && !cc->shouldShot && !cc->dataSent && !g.stopTimer &&
                     g.opponentActive;
  if (!ready) {
    readySince_ = -1;
    return;
  }
  if (awaitingOutcome_) {
    noteOutcome(*cc);
    awaitingOutcome_ = false;
  }
  const bool callShown = !cc->callPocketsButtons.empty() && cc->callPocketsButtons[0] && cc->callPocketsButtons[0]->activeSelf();
  if (!g.calledPocket && callShown) {
    Plan p = plan(cc->gameObject().position());
    int pocket = p.pocket > 0 ? p.pocket : 1;
    if (pocket - 1 < static_cast<int>(cc->callPocketsButtons.size()))
      if (GameObject* b = cc->callPocketsButtons[static_cast<size_t>(pocket - 1)].get())
        if (auto* call = b->getComponent<CallPocketButtonController>()) call->onPointerUp({}, true);
    return;
  }
  if (readySince_ < 0) {
    // Place and aim first, then hold the aim a moment so the guide can be seen.
    readySince_ = engine().time();
    if (g.hasCueInHand && g.ballsStriked) placeCueBall(*cc);
    aim(*cc);
    return;
  }
  if (engine().time() - readySince_ < thinkSeconds) {
    cc->drawTargetLines();
    return;
  }
  readySince_ = -1;
  shoot(*cc);
}

}  // namespace rl
