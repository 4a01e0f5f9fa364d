#include "table/TableBot.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/engine/Engine.h"
#include "platform/physics/Table.h"
#include "platform/rigidbody/PhysicsWorld.h"
#include "rules/RackLayout.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"
#include "table/CueController.h"
#include "table/EightBallRules.h"
#include "table/FrameState.h"
#include "table/TableDisplays.h"

namespace rl {

using engine::GameObject;
using physics::Vec3;

namespace {
GameSession& gm() { return session(); }
rigidbody::Rigidbody* bodyOf(const engine::Ref<GameObject>& g) {
  return g ? g->getComponent<rigidbody::Rigidbody>() : nullptr;
}
// The stick's picture goes back at most this far behind its rest, as the power bar draws it.
constexpr float kLongestPull = 1.2f;
}  // namespace

TableFacts TableBot::facts() const {
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  SceneObjects& objects = sceneObjects();
  TableFacts f;
  if (auto* cue = bodyOf(objects.balls.empty() ? engine::Ref<GameObject>{} : objects.balls[0]); cue && cue->attached())
    f.cueBody = cue->id();
  for (size_t n = 1; n < objects.balls.size(); ++n) {
    GameObject* b = objects.balls[n].get();
    auto* rb = bodyOf(objects.balls[n]);
    if (!b || !b->activeInHierarchy() || !rb || !rb->attached() || rb->getConstraints() == 0) continue;
    f.balls.push_back({static_cast<int>(n), rb->id()});
  }
  for (Vector3 p : pockets) f.pockets.push_back(Vec3(p));
  f.openTable = !frame.playersHaveTypes;
  f.ownSolids = frame.ownSolids;
  f.onTheBlack = frame.playersHaveTypes && rules::groupComplete(g);
  f.inHand = frame.hasCueInHand && frame.ballsStruck;
  f.impulsePerStep = 0.03 + 0.001 * (g.profile.cuePower + 1);
  f.ballMass = physics::TableGeometry{}.ballMass;
  // The reach of a finger dragging the cue ball (CueController::onPointerDrag).
  f.handXMin = -5.165;
  f.handXMax = 5.2028;
  f.handYMin = -3.0976;
  f.handYMax = 1.8046;
  return f;
}

PlannedShot TableBot::quickPlan(Vector3 cueBall) const {
  const rigidbody::PhysicsWorld* w = rigidbody::PhysicsWorld::of(engine());
  PlannedShot none;
  if (!w) return none;
  TableFacts f = facts();
  std::vector<int> legal;
  for (const auto& b : f.balls) {
    int n = b.number;
    // On an open table everything but the 8 is legal; on the black only the 8; otherwise the
    // player's own group, 1 to 7 or 9 to 15.
    if (f.openTable ? n != 8 : f.onTheBlack ? n == 8 : (f.ownSolids ? n < 8 : n > 8)) legal.push_back(n);
  }
  long work = 0;
  auto opts = potOptions(w->world(), f, Vec3(cueBall), legal, 70, skillOf(BotLevel::Medium).aimErrorDegrees, work);
  if (opts.empty()) return none;
  // Only the target, pocket and aim point are filled in. Power and spin keep their defaults, so
  // this is a hint for a pocket call and not a shot to play.
  none.found = true;
  none.ball = opts.front().ball;
  none.pocket = opts.front().pocket;
  none.aimAt = opts.front().ghost;
  return none;
}

std::uint32_t TableBot::shotSeed() const {
  std::seed_seq mix{seed, static_cast<std::uint32_t>(shots_)};
  std::uint32_t out = 0;
  mix.generate(&out, &out + 1);
  return out;
}

bool TableBot::ballDropping() const {
  const rigidbody::PhysicsWorld* pw = rigidbody::PhysicsWorld::of(engine());
  if (!pw) return false;
  const physics::World& w = pw->world();
  for (const auto& ball : sceneObjects().balls) {
    const auto* rb = bodyOf(ball);
    if (!rb || !rb->attached()) continue;
    const physics::BodyId id = rb->id();
    // Out of play and neither at rest under the table nor in the rail.
    if (w.enabled(id) && w.constraints(id) == physics::kFreezeNone && !w.inRail(id) && !w.isSleeping(id)) return true;
  }
  return false;
}

std::pair<int, int> TableBot::turnKey(const CueController& cc) const {
  return {frameOf(gm()).offlinePlayerTurn, cc.shotsJudged};
}

double TableBot::holdingFor() const { return aimedAt_ < 0 ? -1 : engine().time() - aimedAt_; }

bool TableBot::playsNow() const {
  int turn = frameOf(gm()).offlinePlayerTurn;
  return turn >= 1 && turn <= 2 && plays[static_cast<size_t>(turn - 1)];
}

void TableBot::lockTouches(bool on) {
  if (on == touchesLocked_) return;
  touchesLocked_ = on;
  if (CueController* cc = sceneRef<CueController>().get()) cc->acceptsTouches = !on;
  if (GameObject* s = touchShield.get()) s->setActive(on);
}

// Without this, a bot switched off during its turn would leave the touches locked.
void TableBot::onDisable() { lockTouches(false); }

// Leaves shot_ and the stick's rest alone: shoot runs after it and noteOutcome later still, and
// both read them.
void TableBot::reset() {
  planner_.reset();
  planned_ = false;
  aimedAt_ = -1;
}

void TableBot::place(CueController& cc, Vector3 at) {
  auto* rb = cc.gameObject().getComponent<rigidbody::Rigidbody>();
  if (!rb) return;
  at = rules::clearOfPockets(at);  // as a finger's drag keeps it
  const Vector3 placed{at.x, at.y, cc.gameObject().position().z};
  rb->setPosition(placed);
  rb->setVelocity({});
  // Told as a finger's drag tells it: the other device, and whoever judges the shot from the
  // room's events, strike from here too.
  cc.raise<MatchEvent::CueBallPlaced>({placed});
  if (GameObject* hand = sceneObjects().ballHand.get()) hand->setActive(false);  // as a finger picking it up would
}

void TableBot::aim(CueController& cc) {
  Vector3 cue = cc.gameObject().position();
  Vector3 d = shot_.aimAt.toFloat() - cue;
  // The angle is in degrees from the x axis, plus the planned error: a target at equal x and y
  // distance gives 45, and an error of 0.5 makes it 45.5.
  aimRotation_ = Quaternion::eulerZ(std::atan2(d.y, d.x) * kRad2Deg + static_cast<float>(shot_.aimError));
  if (GameObject* c = cc.cue.get()) {
    c->setPosition({cue.x, cue.y, c->position().z});
    c->setRotation(aimRotation_);
    // The rest is recorded once, before the first pull. Reading it again later could take a
    // drawn-back stick for the rest.
    if (GameObject* stick = c->findChild("CueStick"); stick && !stickRest_) stickRest_ = stick->localPosition;
  }
  cc.drawTargetLines();
}

void TableBot::pull(CueController& cc, float fraction) {
  GameObject* c = cc.cue.get();
  GameObject* stick = c ? c->findChild("CueStick") : nullptr;
  if (!stick || !stickRest_) return;
  // Harder shots draw back further, up to the limit: 18 steps give 1.45 * 0.6 = 0.87, while 50
  // would give 1.45 and are held to 1.2.
  const float full = std::min(kLongestPull, 1.45f * std::sqrt(static_cast<float>(shot_.steps) / 50.0f));
  const float eased = fraction * fraction * (3 - 2 * fraction);
  // Measured from the rest and not from the current place, so calls on successive frames do not
  // add up.
  stick->localPosition = *stickRest_ - Vector3{full * eased, 0, 0};
}

void TableBot::shoot(CueController& cc) {
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  shooter_ = frame.offlinePlayerTurn;
  solidsBefore_ = frame.solidsPotted;
  stripesBefore_ = frame.stripesPotted;
  breakShot_ = !frame.ballsStruck;
  judgedBefore_ = cc.shotsJudged;
  faults_.clear();
  cc.trickShotAdd = {0, static_cast<float>(shot_.side), static_cast<float>(shot_.vertical)};
  cc.steps = shot_.steps;
  cc.shouldShot = true;
  // What releasing the power bar and lifting the finger off the ball would do.
  cc.HideAllControllers();
  if (GameObject* c = cc.cue.get())
    if (GameObject* stick = c->findChild("CueStick"); stick && stickRest_) stick->localPosition = *stickRest_;
  if (GameObject* hand = sceneObjects().ballHand.get()) hand->setActive(false);
  cc.canRun = true;  // the lifted finger: an online shooter streams only after it
  awaitingOutcome_ = true;
  ++shots_;
}

void TableBot::noteFault(const std::string& message) {
  if (!message.empty() && std::find(faults_.begin(), faults_.end(), message) == faults_.end())
    faults_.push_back(message);
}

void TableBot::noteOutcome(const CueController& cc) {
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  if (cc.shotsJudged > judgedBefore_) noteFault(cc.lastJudgedFault);
  const int solids = frame.solidsPotted - solidsBefore_, stripes = frame.stripesPotted - stripesBefore_;
  std::ostringstream line;
  line << "shot " << shots_ << ": player " << shooter_;
  if (breakShot_)
    line << " breaks";
  else if (shot_.found && !shot_.safety) {
    line << " aims ball " << shot_.ball;
    if (shot_.pocket > 0) line << " at pocket " << shot_.pocket;
  } else if (shot_.found)
    line << " plays safe on ball " << shot_.ball;
  else
    line << " plays without a target";
  line << "; potted " << solids << " solid(s), " << stripes << " stripe(s)";
  for (size_t i = 0; i < faults_.size(); ++i) line << (i == 0 ? "; foul: " : ", ") << faults_[i];
  if (report) report(line.str());
  if (onShot) {
    ShotRecord r;
    r.player = shooter_;
    r.level = levels[static_cast<size_t>(shooter_ - 1)];
    r.breakShot = breakShot_;
    r.safety = shot_.found && shot_.safety && !breakShot_;
    r.pottedOwn = solids + stripes;
    r.foul = !faults_.empty();
    r.turnKept = frame.offlinePlayerTurn == shooter_ && !cc.resultShown;
    onShot(r);
  }
}

void TableBot::update() {
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  CueController* cc = sceneRef<CueController>().get();
  lastFrameWork_ = 0;
  if (!cc || finished_) return;
  // A foul seen while the balls run, which the judgement may overwrite with another.
  if (awaitingOutcome_) noteFault(frame.faultMessage);
  if (cc->resultShown) {
    if (awaitingOutcome_) noteOutcome(*cc);
    awaitingOutcome_ = false;
    finished_ = true;
    lockTouches(false);
    int winner = cc->shooterWon ? shooter_ : 3 - shooter_;
    if (report)
      report("result: player " + std::to_string(winner) + " wins after " + std::to_string(shots_) + " shots (" +
             std::to_string(frame.solidsPotted) + " solids and " + std::to_string(frame.stripesPotted) +
             " stripes potted)");
    if (onResult) onResult(winner);
    return;
  }
  const bool mine = playsNow();
  // While it is the computer's turn (and until its shot has been judged) touches reach nothing.
  if (mine)
    lockTouches(true);
  else if (!awaitingOutcome_)
    lockTouches(false);
  const bool still = cc->isServer && !cc->ballsInMovement && !cc->shouldShot && !cc->dataSent && g.match.opponentActive;
  if (!still || frame.stopTimer) {
    // Paused with the table at rest (a replay watched offline): the turn's thinking and plan
    // stand, the cue ball may already be where the plan put it, and only the aim is shown again
    // from the start. Thinking the turn again from the moved cue ball would choose otherwise.
    if (still && planner_ && planKey_ == turnKey(*cc)) {
      aimedAt_ = -1;
      return;
    }
    reset();
    return;
  }
  if (awaitingOutcome_) {
    noteOutcome(*cc);
    awaitingOutcome_ = false;
  }
  if (!mine || (planner_ && planKey_ != turnKey(*cc))) {
    reset();
    if (!mine) return;
  }
  if (ballDropping()) {
    // The aim guide's cast would see a ball still falling through its pocket, as far down as
    // the frames since its drop took it; the turn starts once it is through.
    reset();
    return;
  }
  const bool callShown =
      !cc->callPocketsButtons.empty() && cc->callPocketsButtons[0] && cc->callPocketsButtons[0]->activeSelf();
  if (!frame.calledPocket && callShown) {
    PlannedShot p = quickPlan(cc->gameObject().position());
    int pocket = p.pocket > 0 ? p.pocket : 1;
    if (pocket - 1 < static_cast<int>(cc->callPocketsButtons.size()))
      if (GameObject* b = cc->callPocketsButtons[static_cast<size_t>(pocket - 1)].get())
        if (auto* call = b->getComponent<CallPocketButtonController>()) call->onPointerUp({}, true);
    return;
  }
  const BotSkill& skill = skillOf(levels[static_cast<size_t>(frame.offlinePlayerTurn - 1)]);
  if (!planned_) {
    if (!frame.ballsStruck) {
      // The break: full power at the apex ball from one side of the head string or the other,
      // with the level's error on the line.
      const physics::TableGeometry table;
      shot_ = {};
      shot_.found = false;
      shot_.steps = 50;
      std::mt19937 rng(shotSeed());
      shot_.aimError = std::normal_distribution<double>(0, skill.aimErrorDegrees)(rng);
      const int side = std::uniform_int_distribution<int>(0, 1)(rng) == 0 ? 1 : -1;
      shot_.aimAt = Vec3(rack::breakAim(table.footSpot.toFloat(), side));
      planned_ = true;
      if (frame.hasCueInHand) place(*cc, rack::breakSpot(table.headSpot.toFloat(), side));
    } else {
      if (!planner_) {
        const rigidbody::PhysicsWorld* w = rigidbody::PhysicsWorld::of(engine());
        if (!w) return;
        planner_.emplace(w->world(), facts(), skill, shotSeed());
        planKey_ = turnKey(*cc);
      }
      long budget = workPerFrame;
      const long before = planner_->work();
      const bool done = planner_->think(budget);
      lastFrameWork_ = planner_->work() - before;
      if (!done) return;
      shot_ = planner_->shot();
      planned_ = true;
      if (shot_.placeAt && frame.hasCueInHand) place(*cc, shot_.placeAt->toFloat());
    }
    aim(*cc);
    aimedAt_ = engine().time();
    return;
  }
  if (aimedAt_ < 0) {
    aim(*cc);
    aimedAt_ = engine().time();
    return;
  }
  const double held = engine().time() - aimedAt_;
  if (held < thinkSeconds) {
    // The aim is the computer's: a stray drag on the screen does not turn it.
    if (GameObject* c = cc->cue.get()) c->setRotation(aimRotation_);
    cc->drawTargetLines();
    const double pullFrom = thinkSeconds - pullSeconds;
    if (held > pullFrom) pull(*cc, static_cast<float>(std::min(1.0, (held - pullFrom) / pullSeconds)));
    return;
  }
  if (GameObject* c = cc->cue.get()) c->setRotation(aimRotation_);
  reset();
  shoot(*cc);
}

}  // namespace rl
