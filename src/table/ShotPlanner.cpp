#include "table/ShotPlanner.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/Table.h"
#include "table/EightBallRules.h"

namespace rl {

using physics::Vec3;
using physics::World;

namespace {

constexpr double kPiD = 3.14159265358979323846;
constexpr std::uint32_t kBallMask = 1u << 8;
constexpr long kCopyCost = 30;          // a world copy, in units of one cast
constexpr int kMaxSimSteps = 320 * 12;  // a shot still running after 12 s is taken as it stands
// Tells the pockets on the +y side from those on the -y side in pocketTolerance.
constexpr double kTableCentreY = -0.69;

double degrees(double radians) { return radians * 180 / kPiD; }
Vec3 rotated(Vec3 v, double deg) {
  double a = deg * kPiD / 180, c = std::cos(a), s = std::sin(a);
  return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

// Nothing but the expected ball (or nothing at all) between from and to.
bool pathClear(const World& w, Vec3 from, Vec3 to, double radius, std::optional<physics::BodyId> expect, long& work) {
  // Counted per call, even when the path is too short to need a cast, so callers can charge it to
  // their budget.
  ++work;
  Vec3 d = (to - from).xy();
  double len = d.length();
  if (len < 1e-6) return true;
  auto hit = w.sphereCast(from, d / len, radius, len, kBallMask, physics::TriggerQuery::Ignore);
  if (!hit) return true;
  if (expect && hit->object.id.kind == physics::ObjectKind::Body && hit->object.id.index == *expect) return true;
  // A hit within the last 0.02 counts as clear, since the moving ball has then practically
  // arrived.
  return hit->distance >= len - 0.02;
}

// The cue ball's run from one place to another meets no cushion or jaw on the way: a ghost ball
// that lies inside a cushion (its object ball in a pocket's jaw) is a place the cue ball cannot
// reach. A graze of a hundredth counts as clear.
bool cushionClear(const World& w, Vec3 from, Vec3 to, double radius, long& work) {
  ++work;
  Vec3 d = (to - from).xy();
  double len = d.length();
  if (len < 1e-6) return true;
  const std::uint32_t cushions = 1u << physics::TableGeometry{}.tableLayer;
  return !w.sphereCast(from, d / len, radius - 0.01, len, cushions, physics::TriggerQuery::Ignore);
}

// How far the object ball's centre may miss the pocket's aim point and still drop: corners take
// a ball from most angles, sides only from in front.
double pocketTolerance(int pocketIndex, Vec3 aimPoint, Vec3 along) {
  const bool side = pocketIndex == 1 || pocketIndex == 4;
  // The direction straight out through the pocket: along y for a side pocket, along the diagonal
  // for a corner. The further the ball's path turns from it, the smaller the opening.
  Vec3 axis = side ? Vec3{0, aimPoint.y > kTableCentreY ? 1.0 : -1.0, 0}
                   : Vec3{aimPoint.x > 0 ? 1.0 : -1.0, aimPoint.y > kTableCentreY ? 1.0 : -1.0, 0}.normalized();
  // Rounding can push the dot product slightly past 1, for which acos would give NaN.
  double off = degrees(std::acos(std::clamp(physics::dot(along, axis), -1.0, 1.0)));
  // At 30 degrees off this gives 0.2 * 0.75 = 0.15. Past 55 it gives 0, which makes potOptions
  // drop the pocket.
  if (side) return off > 55 ? 0 : 0.2 * std::pow(std::cos(off * kPiD / 180), 2);
  // At 60 degrees off a corner still allows 0.085; past 70 a small 0.02 remains, so the pot stays
  // listed with little tolerance.
  return off > 70 ? 0.02 : 0.17 * std::cos(off * kPiD / 180);
}

double gaussian(std::mt19937& rng, double sigma) { return std::normal_distribution<double>(0, sigma)(rng); }

}  // namespace

std::vector<PotOption> potOptions(const World& w, const TableFacts& facts, Vec3 cue, const std::vector<int>& legal,
                                  double maxCutDegrees, double aimSigma, long& work) {
  std::vector<PotOption> out;
  const double R = facts.ballRadius;
  for (const auto& b : facts.balls) {
    if (std::find(legal.begin(), legal.end(), b.number) == legal.end() || !w.enabled(b.body)) continue;
    if (w.constraints(b.body) == physics::kFreezeNone) continue;  // on its way down
    const Vec3 bp = w.position(b.body);
    for (std::size_t p = 0; p < facts.pockets.size(); ++p) {
      const Vec3 pocket{facts.pockets[p].x, facts.pockets[p].y, bp.z};
      Vec3 toPocket = (pocket - bp).xy();
      double dp = toPocket.length();
      if (dp < 1e-3) continue;
      Vec3 along = toPocket / dp;
      Vec3 ghost = bp - along * (2 * R);
      Vec3 aim = (ghost - cue).xy();
      double da = aim.length();
      if (da < 1e-3) continue;
      double cut = degrees(std::acos(std::clamp(physics::dot(aim / da, along), -1.0, 1.0)));
      if (cut > maxCutDegrees) continue;
      double tol = pocketTolerance(static_cast<int>(p), pocket, along);
      if (tol <= 0) continue;
      // A ball that the struck line's stray could clip blocks the path: the sweep widens by
      // the level's aim error over the run.
      const double stray = std::max(aimSigma, 0.0) * kPiD / 180;
      if (!pathClear(w, cue, ghost, R + stray * da, b.body, work)) continue;
      if (!cushionClear(w, cue, ghost, R, work)) continue;
      if (!pathClear(w, bp, pocket, R + stray * (da + dp), std::nullopt, work)) continue;
      out.push_back({b.number, static_cast<int>(p) + 1, ghost, cut, da, dp, potChance(da, dp, cut, tol, aimSigma)});
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const PotOption& a, const PotOption& b) { return a.chance > b.chance; });
  return out;
}

ShotPlanner::ShotPlanner(const World& live, TableFacts facts, const BotSkill& skill, std::uint32_t seed)
    : world_(live), facts_(std::move(facts)), skill_(skill), rng_(seed) {
  work_ += kCopyCost;
  // Balls already potted may still be on their way down or along the rail, each as far as the
  // frames since its drop took it; the plan must not see them, or it would depend on when the
  // thinking began.
  for (physics::BodyId id = 0; id < world_.bodyCount(); ++id) {
    const bool inPlay = id == facts_.cueBody || std::any_of(facts_.balls.begin(), facts_.balls.end(),
                                                            [&](const TableFacts::Ball& b) { return b.body == id; });
    if (!inPlay && world_.enabled(id)) world_.setEnabled(id, false);
  }
  if (facts_.inHand) {
    phase_ = Phase::Place;
    makePlaceSpots();
  }
}

// The tests are in order of precedence: an open table allows all but the 8, then being on the
// black allows the 8 alone, and only then does the group count.
bool ShotPlanner::legal(int n) const {
  if (n < 1 || n > 15) return false;
  if (facts_.openTable) return n != 8;
  if (facts_.onTheBlack) return n == 8;
  return facts_.ownSolids ? n < 8 : n > 8;
}

std::vector<int> ShotPlanner::legalBalls() const {
  std::vector<int> out;
  for (const auto& b : facts_.balls)
    if (legal(b.number)) out.push_back(b.number);
  return out;
}

// Turns a speed into whole steps of impulse. If one step adds 0.5 of speed, 4.0 takes 8 steps,
// while 30 would take 60 and is held to 50.
int ShotPlanner::stepsFor(double speed) const {
  const double perStep = facts_.impulsePerStep / facts_.ballMass;
  return std::clamp(static_cast<int>(std::lround(speed / perStep)), 1, 50);
}

bool ShotPlanner::spotFree(Vec3 spot) const {
  if (spot.x < facts_.handXMin || spot.x > facts_.handXMax || spot.y < facts_.handYMin || spot.y > facts_.handYMax)
    return false;
  if (rules::overPocket(spot.toFloat())) return false;  // the ball would drop as it is put down
  for (const auto& b : facts_.balls) {
    if (!world_.enabled(b.body)) continue;
    if ((world_.position(b.body) - spot).xy().length() < 0.45) return false;
  }
  return true;
}

void ShotPlanner::makePlaceSpots() {
  // The cue ball leaves its place while spots are weighed, so it blocks no line from them.
  bestSpot_ = cuePosition();
  world_.setEnabled(facts_.cueBody, false);
  const double z = bestSpot_.z, R = facts_.ballRadius;
  const std::vector<int> legal = legalBalls();
  if (skill_.placement == HandPlacement::Grid) {
    addGridSpots();
    return;
  }
  const bool position = skill_.placement == HandPlacement::ForPosition;
  for (const auto& b : facts_.balls) {
    if (std::find(legal.begin(), legal.end(), b.number) == legal.end()) continue;
    const Vec3 bp = world_.position(b.body);
    for (const Vec3& pk : facts_.pockets) {
      Vec3 along = (Vec3{pk.x, pk.y, bp.z} - bp).xy().normalized();
      Vec3 ghost = bp - along * (2 * R);
      for (double dist : position ? std::vector<double>{0.6, 1.0, 1.5} : std::vector<double>{1.2})
        for (double angle : position ? std::vector<double>{-30, -15, 0, 15, 30} : std::vector<double>{0}) {
          Vec3 back = rotated(along, angle) * -dist;
          spots_.push_back({ghost.x + back.x, ghost.y + back.y, z});
        }
    }
  }
}

void ShotPlanner::addGridSpots() {
  gridTried_ = true;
  const double z = bestSpot_.z;
  for (double x = facts_.handXMin + 0.07; x <= facts_.handXMax; x += 0.45)
    for (double y = facts_.handYMin + 0.05; y <= facts_.handYMax; y += 0.45) spots_.push_back({x, y, z});
}

double ShotPlanner::scoreSpot(Vec3 spot, long& budget) {
  if (!spotFree(spot)) return -1;
  long w = 0;
  auto opts = potOptions(world_, facts_, spot, legalBalls(), skill_.maxCutDegrees, skill_.aimErrorDegrees, w);
  budget -= w;
  work_ += w;
  if (opts.empty()) {
    // No pot from here; a spot with a straight line to a legal ball beats one that reaches none,
    // or two players left with nothing to pot foul for ever from where the ball lies. The
    // nearer the better, and always below any pot.
    double nearest = -1;
    w = 0;
    for (const auto& b : facts_.balls) {
      if (!legal(b.number) || !world_.enabled(b.body)) continue;
      const Vec3 bp = world_.position(b.body);
      const Vec3 to = (bp - spot).xy();
      const double d = to.length();
      if (d < 1e-6 || (nearest >= 0 && d >= nearest)) continue;
      const Vec3 contact = spot + to * ((d - 2 * facts_.ballRadius) / d);
      if (pathClear(world_, spot, bp, facts_.ballRadius, b.body, w) &&
          cushionClear(world_, spot, contact, facts_.ballRadius, w))
        nearest = d;
    }
    budget -= w;
    work_ += w;
    return nearest < 0 ? -1 : 1e-6 / (1 + nearest);
  }
  double score = opts.front().chance;
  // A dead straight pot leaves the cue ball nowhere to go but where the object ball was.
  if (skill_.placement == HandPlacement::ForPosition && opts.front().cutDegrees < 5) score -= 0.03;
  return score;
}

PlannedShot ShotPlanner::simplePot(const PotOption& o) const {
  PlannedShot s;
  s.found = true;
  s.ball = o.ball;
  s.pocket = o.pocket;
  s.aimAt = o.ghost;
  s.chance = o.chance;
  // A cut passes on only the cosine of its angle, so the object ball's run counts for more. With
  // both runs 1 and a 60 degree cut, travel is 1 + 2 = 3 and the speed 2.6 + 2.31 = 4.91. The
  // floor of 0.3 keeps thin cuts from asking for huge speeds.
  double travel = o.cueRun + o.objectRun / std::max(0.3, std::cos(o.cutDegrees * kPiD / 180));
  // Enough to carry the object ball past the pocket, not so much that it rattles out; the
  // easy level hits them firmer than they need.
  s.speed = std::clamp(2.6 + 0.77 * travel, 2.9, 14.0);
  if (skill_.choice == ShotChoice::MostOpen) s.speed = std::min(s.speed * 1.35, 16.0);
  return s;
}

PlannedShot ShotPlanner::fromOption(const PotOption& o, double speedScale, double vertical) const {
  PlannedShot s = simplePot(o);
  // The scales in makeVariants stay inside these limits: 2.9 * 0.85 is about 2.47 and 14 * 1.6 is
  // 22.4.
  s.speed = std::clamp(s.speed * speedScale, 2.0, 25.0);
  s.vertical = vertical;
  return s;
}

PlannedShot ShotPlanner::legalHit() const {
  // The nearest legal ball with a clear line, hit full at a moderate pace.
  PlannedShot best;
  double bestDist = 1e9;
  long w = 0;
  const Vec3 cue = cuePosition();
  for (const auto& b : facts_.balls) {
    if (!legal(b.number) || !world_.enabled(b.body)) continue;
    Vec3 bp = world_.position(b.body);
    double d = (bp - cue).xy().length();
    // Distance is tested first, so no cast is spent on a ball that could not replace the best. If
    // none is clear, found stays unset and decide() falls back.
    if (d < bestDist && pathClear(world_, cue, bp, facts_.ballRadius, b.body, w)) {
      bestDist = d;
      best.found = true;
      best.safety = true;
      best.ball = b.number;
      best.aimAt = bp;
      best.speed = std::clamp(3.6 + 0.9 * d, 4.0, 8.2);
    }
  }
  return best;
}

void ShotPlanner::makeVariants() {
  // The options are sorted, so these are the four best; three speeds and three tip heights make at
  // most 36 simulations.
  const std::size_t top = std::min<std::size_t>(options_.size(), 4);
  for (std::size_t i = 0; i < top; ++i)
    for (double speed : {0.85, 1.15, 1.6})
      for (double vertical : {0.06, 0.0, -0.06})
        candidates_.push_back({fromOption(options_[i], speed, vertical), {}, -1e9});
}

void ShotPlanner::makeSafeties() {
  // The nearest legal balls, each hit full, half-ball to either side, soft and firmer.
  const Vec3 cue = cuePosition();
  std::vector<std::pair<double, const TableFacts::Ball*>> near;
  for (const auto& b : facts_.balls)
    if (legal(b.number) && world_.enabled(b.body)) near.push_back({(world_.position(b.body) - cue).xy().length(), &b});
  // Compares distances alone, leaving the pointers out of the order.
  std::sort(near.begin(), near.end(), [](auto& a, auto& b) { return a.first < b.first; });
  const double R = facts_.ballRadius;
  long w = 0;
  for (std::size_t i = 0; i < near.size() && i < 4; ++i) {
    const auto& b = *near[i].second;
    Vec3 bp = world_.position(b.body);
    Vec3 to = (bp - cue).xy().normalized();
    // At right angles to the line of aim, so the offsets below shift the aim point to either side
    // of the ball.
    Vec3 across{-to.y, to.x, 0};
    for (double offset : {0.0, R, -R}) {
      Vec3 at = bp + across * offset;
      // A blocked line rules out all three speeds, so one cast settles them.
      if (!pathClear(world_, cue, at, R, b.body, w)) continue;
      for (double speed : {3.2, 5.5, 8.0}) {
        PlannedShot s;
        s.found = s.safety = true;
        s.ball = b.number;
        s.aimAt = at;
        s.speed = speed;
        safeties_.push_back({s, {}, -1e9});
      }
    }
  }
  work_ += w;
}

void ShotPlanner::makeKicks() {
  // One-rail kicks: at each legal ball's image in each cushion (where a ball's centre stops
  // against it), a little either side. The look ahead keeps only those that reach a legal ball
  // first.
  kicksTried_ = true;
  const Vec3 cue = cuePosition();
  for (const auto& b : facts_.balls) {
    if (!legal(b.number) || !world_.enabled(b.body)) continue;
    const Vec3 bp = world_.position(b.body);
    const Vec3 images[] = {{2 * facts_.handXMin - bp.x, bp.y, bp.z},
                           {2 * facts_.handXMax - bp.x, bp.y, bp.z},
                           {bp.x, 2 * facts_.handYMin - bp.y, bp.z},
                           {bp.x, 2 * facts_.handYMax - bp.y, bp.z}};
    for (const Vec3& image : images) {
      const Vec3 to = (image - cue).xy();
      for (double turn : {-2.0, -1.0, 0.0, 1.0, 2.0}) {
        PlannedShot s;
        s.found = s.safety = true;
        s.ball = b.number;
        s.aimAt = cue + rotated(to, turn);
        s.speed = std::clamp(4.0 + 0.6 * to.length(), 5.0, 11.0);
        safeties_.push_back({s, {}, -1e9});
      }
    }
  }
}

void ShotPlanner::startSimulation(const PlannedShot& s) {
  // A fresh copy for each run, so that no shot disturbs the table the next one starts from.
  sim_.emplace(Simulation{world_, {}, 0});
  work_ += kCopyCost;
  ++simulations_;
  World& w = sim_->world;
  const Vec3 cue = w.position(facts_.cueBody);
  Vec3 u = (s.aimAt - cue).xy().normalized();
  // The offset of the tip from the ball's centre: side across the aim, vertical along z. With the
  // aim along +x, a side of 0.1 strikes at y +0.1. Off centre, the impulse also gives spin.
  const Vec3 tip{-s.side * u.y, s.side * u.x, s.vertical};
  w.setVelocity(facts_.cueBody, {});
  // Uses the rounded step count, so the run has the strength that whole steps can deliver.
  w.applyImpulseAtPoint(facts_.cueBody, u * (stepsFor(s.speed) * facts_.impulsePerStep), cue + tip);
}

// Advances the current run until it ends or the budget is spent. False means unfinished: sim_
// keeps its state and the next call carries on from there.
bool ShotPlanner::runSimulation(long& budget) {
  Simulation& s = *sim_;
  World& w = s.world;
  Outcome& o = s.outcome;
  auto numberOf = [&](std::uint32_t body) {
    for (const auto& b : facts_.balls)
      if (b.body == body) return b.number;
    return -1;
  };
  while (budget > 0) {
    w.step();
    --budget;
    ++work_;
    ++s.steps;
    for (const physics::Contact& c : w.notifications()) {
      if (c.kind == physics::EventKind::CollisionBegin) {
        const bool bodies = c.b.id.kind == physics::ObjectKind::Body;
        if (bodies && o.firstHit < 0 && (c.a.id.index == facts_.cueBody || c.b.id.index == facts_.cueBody))
          o.firstHit = numberOf(c.a.id.index == facts_.cueBody ? c.b.id.index : c.a.id.index);
        // Only a cushion touched after the cue ball's first hit counts, by whichever ball, as
        // judge() needs for the foul test.
        if (!bodies && o.firstHit >= 0 && c.b.tag == "bumper") o.cushionAfterContact = true;
      } else if (c.kind == physics::EventKind::TriggerEnter && c.a.tag.starts_with("Pot")) {
        const std::uint32_t body = c.b.id.index;
        // A ball already taken off is passed over, so two trigger events cannot count it twice.
        if (!w.enabled(body)) continue;
        if (body == facts_.cueBody)
          o.scratch = true;
        else
          o.potted.push_back(numberOf(body));
        w.setEnabled(body, false);
      }
    }
    bool rest = s.steps >= kMaxSimSteps;
    // Looking at each body is costly next to its benefit, so rest is tested on every eighth step
    // only.
    if (!rest && s.steps % 8 == 0) {
      rest = true;
      for (physics::BodyId id = 0; id < w.bodyCount() && rest; ++id)
        rest = !w.enabled(id) || w.isSleeping(id) || (w.velocity(id) == Vec3{} && w.angularVelocity(id) == Vec3{});
    }
    if (rest) {
      o.finished = true;
      // After a scratch this is merely where the ball dropped; judge() returns before using it.
      o.cueEnd = w.position(facts_.cueBody);
      return true;
    }
  }
  return false;
}

// Scores a finished run: 10 or -10 when the 8 drops, -1 for a foul, -0.5 for a pot that does not
// go, and otherwise a value built from pot chances. Reads the final table from sim_, so it must
// run before sim_ is reset.
double ShotPlanner::judge(const Candidate& c) {
  const Outcome& o = c.outcome;
  const bool firstLegal = o.firstHit > 0 && legal(o.firstHit);
  bool potLegal = false, black = false;
  bool solids = false, stripes = false;
  for (int n : o.potted) {
    black |= n == 8;
    potLegal |= legal(n);
    solids |= n > 0 && n < 8;
    stripes |= n > 8;
  }
  const bool foul = o.scratch || !firstLegal || (!o.cushionAfterContact && o.potted.empty());
  if (black) return !foul && facts_.onTheBlack ? 10.0 : -10.0;
  if (foul) return -1;
  // The groups as they stand after the shot: an open table goes to what was potted alone.
  bool open = facts_.openTable, own = facts_.ownSolids;
  if (open && potLegal && solids != stripes) {
    open = false;
    own = solids;
  }
  auto stillUp = [&](int n) { return std::find(o.potted.begin(), o.potted.end(), n) == o.potted.end(); };
  auto inGroup = [](int n, bool solidGroup) { return solidGroup ? n < 8 : n > 8; };
  // The balls a player of that group may aim at next: the group's, or the 8 once it is down.
  auto groupAfter = [&](bool solidGroup, bool isOpen) {
    // If the last solid fell in this shot, groupLeft is false and the solids player is given the
    // 8.
    std::vector<int> out;
    bool groupLeft = false;
    for (const auto& b : facts_.balls) groupLeft |= stillUp(b.number) && inGroup(b.number, solidGroup);
    for (const auto& b : facts_.balls) {
      if (!stillUp(b.number)) continue;
      bool aimable = isOpen ? b.number != 8 : groupLeft ? inGroup(b.number, solidGroup) : b.number == 8;
      if (aimable) out.push_back(b.number);
    }
    return out;
  };
  World& w = sim_->world;
  long cast = 0;
  double value;
  if (c.shot.safety && !potLegal) {
    auto opp = potOptions(w, facts_, o.cueEnd, groupAfter(!own, open), 80, facts_.opponentAimSigma, cast);
    // The better the opponent's best pot, the less the safety is worth; leaving them none scores
    // 1.
    value = 1 - (opp.empty() ? 0.0 : opp.front().chance);
  } else if (!potLegal) {
    value = -0.5;  // it does not go even when struck true: wrong weight, or the throw
  } else {
    auto next =
        potOptions(w, facts_, o.cueEnd, groupAfter(own, open), skill_.maxCutDegrees, skill_.aimErrorDegrees, cast);
    double v = next.empty() ? 0.0 : next.front().chance;
    // A chance of 0.6 with a next pot of 0.5 gives 0.6 * 1.25 - 0.4 * 0.4 = 0.59. A safety that
    // drops a legal ball scores at least 1, so it is never below one that drops nothing.
    value = c.shot.safety ? 1 + 0.5 * v : c.shot.chance * (1 + 0.5 * v) - (1 - c.shot.chance) * 0.4;
  }
  work_ += cast;
  return value;
}

void ShotPlanner::decide() {
  bool plainHit = false;  // the nearest ball hit full, with no look ahead
  auto best = [](const std::vector<Candidate>& v) -> const Candidate* {
    const Candidate* b = nullptr;
    for (const Candidate& c : v)
      if (!b || c.score > b->score) b = &c;
    return b;
  };
  if (skill_.choice == ShotChoice::Position) {
    const Candidate* attack = best(candidates_);
    const Candidate* safe = best(safeties_);
    // A safety is worth what it denies the other player: 0.5 - their best chance.
    const double safeValue = safe && safe->score > -1 ? safe->score - 0.5 : -1e9;
    if (attack && attack->score > -0.5 && attack->score >= safeValue)
      shot_ = attack->shot;
    else if (safe && safe->score > -1) {
      shot_ = safe->shot;
      if (safe->outcome.firstHit > 0) shot_.ball = safe->outcome.firstHit;
      // A safety that the look ahead saw drop a ball of the group is a pot after all.
      for (int n : safe->outcome.potted) shot_.safety = shot_.safety && !legal(n);
    } else if (attack && attack->score > -1)
      shot_ = attack->shot;
    else if (!options_.empty())
      shot_ = simplePot(options_.front());
    else {
      shot_ = legalHit();
      plainHit = true;
    }
  } else {
    plainHit = options_.empty();
    shot_ = plainHit ? legalHit() : simplePot(options_.front());
  }
  if (plainHit && shot_.found) {
    // A ball frozen on a cushion, hit full, goes into the rail and comes back to where it lay,
    // the cue ball before it: two such balls would be played so for ever. Half a ball to one
    // side sends it along the rail.
    const Vec3 bp = shot_.aimAt, cue = cuePosition();
    const double edge = 0.05;
    if (bp.x < facts_.handXMin + edge || bp.x > facts_.handXMax - edge || bp.y < facts_.handYMin + edge ||
        bp.y > facts_.handYMax - edge) {
      const Vec3 to = (bp - cue).xy().normalized();
      const double side = std::uniform_int_distribution<int>(0, 1)(rng_) == 0 ? 0.5 : -0.5;
      shot_.aimAt = bp + Vec3{-to.y, to.x, 0} * (side * facts_.ballRadius);
    }
  }
  if (!shot_.found) {
    // Nothing legal in sight: a firm shot along the table, as a person might try.
    shot_.aimAt = cuePosition() + Vec3{1, 0, 0};
    shot_.speed = 4.6;
  }
  if (facts_.inHand) shot_.placeAt = cuePosition();
  shot_.aimError = gaussian(rng_, skill_.aimErrorDegrees);
  shot_.speed = std::clamp(shot_.speed * (1 + gaussian(rng_, skill_.powerError)), 1.0, 26.0);
  shot_.steps = stepsFor(shot_.speed);
  phase_ = Phase::Done;
}

bool ShotPlanner::think(long& budget) {
  while (budget > 0 && phase_ != Phase::Done) {
    switch (phase_) {
      case Phase::Place:
        if (nextSpot_ >= spots_.size() && bestSpotScore_ < 0 && !gridTried_) {
          // None of the level's own spots reaches a legal ball: every spot in reach is weighed.
          addGridSpots();
        } else if (nextSpot_ < spots_.size()) {
          Vec3 spot = spots_[nextSpot_++];
          --budget;
          double score = scoreSpot(spot, budget);
          if (score > bestSpotScore_) {
            bestSpotScore_ = score;
            bestSpot_ = spot;
          }
        } else if (bestSpotScore_ < 0 && !handFallback_) {
          // No spot of the pots' gives one: spots around each legal ball instead.
          handFallback_ = true;
          const double z = bestSpot_.z;
          for (const auto& b : facts_.balls) {
            if (!legal(b.number) || !world_.enabled(b.body)) continue;
            const Vec3 bp = world_.position(b.body);
            for (double dist : {0.6, 1.2})
              for (int k = 0; k < 12; ++k) {
                const Vec3 at = bp + rotated(Vec3{dist, 0, 0}, 30.0 * k);
                spots_.push_back({at.x, at.y, z});
              }
          }
        } else {
          world_.setEnabled(facts_.cueBody, true);
          world_.setPosition(facts_.cueBody, bestSpot_);
          phase_ = Phase::Options;
        }
        break;
      case Phase::Options: {
        long w = 0;
        options_ =
            potOptions(world_, facts_, cuePosition(), legalBalls(), skill_.maxCutDegrees, skill_.aimErrorDegrees, w);
        budget -= w;
        work_ += w;
        if (skill_.choice == ShotChoice::Position) {
          makeVariants();
          phase_ = Phase::Simulate;
        } else {
          phase_ = Phase::Decide;
        }
        break;
      }
      case Phase::Simulate:
      case Phase::Safety: {
        std::vector<Candidate>& list = phase_ == Phase::Simulate ? candidates_ : safeties_;
        if (!sim_) {
          if (nextCandidate_ >= list.size()) {
            nextCandidate_ = 0;
            if (phase_ == Phase::Simulate) {
              const Candidate* bestAttack = nullptr;
              for (const Candidate& c : candidates_)
                if (!bestAttack || c.score > bestAttack->score) bestAttack = &c;
              // Safe play is looked at only when no pot is a good bet.
              if (!bestAttack || bestAttack->shot.chance < 0.5 || bestAttack->score <= 0) {
                const long before = work_;
                makeSafeties();
                budget -= work_ - before;  // its casts are this frame's too
                phase_ = Phase::Safety;
              } else {
                phase_ = Phase::Decide;
              }
            } else if (!kicksTried_ && std::none_of(safeties_.begin(), safeties_.end(),
                                                    [](const Candidate& c) { return c.score > -1; })) {
              // Every straight line to a legal ball fouls, or there is none.
              makeKicks();
            } else {
              phase_ = Phase::Decide;
            }
            break;
          }
          startSimulation(list[nextCandidate_].shot);
          budget -= kCopyCost;
        }
        if (runSimulation(budget)) {
          Candidate& c = list[nextCandidate_++];
          c.outcome = sim_->outcome;
          const long before = work_;
          c.score = judge(c);
          budget -= work_ - before;  // its casts are this frame's too
          sim_.reset();
        }
        break;
      }
      case Phase::Decide:
        decide();
        break;
      case Phase::Done:
        break;
    }
  }
  return phase_ == Phase::Done;
}

}  // namespace rl
