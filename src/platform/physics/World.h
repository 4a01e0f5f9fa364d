#pragma once
// The billiards world: sphere bodies on a cloth bed, static cushion segments, trigger volumes,
// a ball-return rail. Frame and units are the table's: x along, y across, +z down into the
// bed, lengths in world units, time in seconds, mass in the table's mass unit.
//
// step() advances one fixed tick. Inside it every ball moves in closed form (sliding, rolling,
// spinning, stationary), the earliest impact (ball-ball, ball-cushion, ball-jaw) is found
// analytically, everything advances to it, it is resolved, and the tick goes on: nothing tunnels.
// Collision and trigger notifications of the tick are collected in notifications() for the
// engine layer to dispatch after the step; the world never calls out.
//
// Deterministic: a fixed order of operations and no fast-math, so the same build fed the same
// state and impulses ends bit-identical. Impacts within the simultaneity tolerance are one
// event, solved together, with no step whose result depends on body or contact order: the
// bodies' numbering changes only the labels, and a mirrored table ends mirrored.
// The world is a value: copying it copies the simulation.

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/physics/Journal.h"
#include "platform/physics/Vec3.h"

namespace rl::physics {

using BodyId = std::uint32_t;
using StaticId = std::uint32_t;
using TriggerId = std::uint32_t;

enum class ObjectKind : std::uint8_t { Body, Static, Trigger };

struct ObjectId {
  ObjectKind kind = ObjectKind::Body;
  std::uint32_t index = 0;
  constexpr bool operator==(const ObjectId&) const = default;
};

// Position constraints, as bit flags. The table freezes z while a ball is in play and
// releases everything when a ball drops into a pocket.
enum Constraint : unsigned {
  kFreezeNone = 0,
  kFreezePositionX = 1u << 0,
  kFreezePositionY = 1u << 1,
  kFreezePositionZ = 1u << 2,
  kFreezeRotationX = 1u << 3,
  kFreezeRotationY = 1u << 4,
  kFreezeRotationZ = 1u << 5,
};

// Surface material. For a ball against a static (cushion, jaw, rail) the static's material
// decides the contact; for two balls the two materials are averaged.
struct Material {
  double friction = 0.2;
  double restitution = 0.85;
};

struct BallDesc {
  Vec3 position;
  double radius = 0.19;
  double mass = 0.06;
  Material material{0.06, 0.95};
  int layer = 0;                              // 0..31
  std::uint32_t collisionMask = 0xffffffffu;  // layers this ball collides with (and the matrix)
  std::string tag;
  std::uintptr_t userData = 0;
  unsigned constraints = kFreezePositionZ;
  // rad/s; |w| is clamped to it after every impulse. It bounds what an outside impulse can
  // give a ball; the closed-form motion is stable far above it.
  double maxAngularVelocity = 250.0;
  // Auto-sleep at the end of a tick once |v|^2 < sleepLinearSq and |w| < sleepAngular.
  // Zero disables auto-sleep.
  double sleepLinearSq = 0.005;
  double sleepAngular = 0.25;
};

// A static vertical wall segment in the bed plane (cushion nose line or pocket jaw). The ball
// touches it at height noseZ; the contact normal tilts accordingly. Ends are sharp points.
struct SegmentDesc {
  Vec3 a, b;  // z ignored
  double noseZ = -0.2913;
  Material material;
  int layer = 0;
  std::string tag;
  std::uintptr_t userData = 0;
};

enum class TriggerShape : std::uint8_t { Cylinder, Sphere };

// A trigger volume: a vertical cylinder (pocket) or a sphere. A body is inside while its
// sphere overlaps the volume.
struct TriggerDesc {
  TriggerShape shape = TriggerShape::Cylinder;
  Vec3 centre;
  double radius = 0.1;
  double zMin = -1.0, zMax = 1.0;  // cylinder extent
  int layer = 0;
  std::string tag;
  std::uintptr_t userData = 0;
};

// A straight trough below the table. An unconstrained ball whose centre comes within
// captureRadius of the axis runs along it under gravity and stops at the closed end (or
// against the ball before it): potted balls roll down and stack.
struct RailDesc {
  Vec3 entrance, end;
  double captureRadius = 0.2;
  double restitution = 0.3;
};

// The bed supports unconstrained balls inside its rectangle and outside its holes; a frozen-z
// ball at bedZ feels the cloth wherever it is.
struct Bed {
  double ballZ = -0.24;  // centre height of a ball resting on the cloth
  double xMin = -std::numeric_limits<double>::infinity(), xMax = std::numeric_limits<double>::infinity();
  double yMin = -std::numeric_limits<double>::infinity(), yMax = std::numeric_limits<double>::infinity();
  struct Hole {
    double x, y, radius;
  };
  std::vector<Hole> holes;
  double floorZ = 20.0;  // airborne balls stop here (the cabinet floor)
};

struct WorldSettings {
  double tick = 1.0 / 320.0;        // seconds per step()
  double gravity = 65.2;            // units/s^2 along +z
  double muSlide = 0.2;             // cloth sliding friction
  double muRoll = 0.01;             // cloth rolling resistance
  double muSpin = 0.0127;           // cloth spin friction (z spin decays at 5 muSpin g / 2R)
  double metresPerUnit = 0.1504;    // only for the speed-dependent throw friction
  bool speedDependentThrow = true;  // ball-ball friction mu(v) = 0.009951 + 0.108 exp(-1.088 v[m/s])
  int maxEventsPerTick = 400;       // beyond this a tick finishes with an inelastic clean-up
};

enum class MotionState : std::uint8_t {
  Stationary,  // on the bed, v = 0, w = 0
  Spinning,    // on the bed, v = 0, only z spin
  Rolling,     // on the bed, no slip
  Sliding,     // on the bed, slipping
  Planar,      // frozen z away from the bed: free in the plane, no friction
  Airborne,    // falling under gravity
  OnRail,      // in the ball-return rail
  Sleeping,
  Disabled,
};

struct ObjectRef {
  ObjectId id;
  std::string_view tag;  // valid until the next add*() call
  std::uintptr_t userData = 0;
};

enum class EventKind : std::uint8_t { TriggerEnter, TriggerExit, CollisionBegin };

// One notification. CollisionBegin: a is a body, b the other body (a < b) or a static; point is
// the contact point, the normal points from a to b, relativeSpeed is |va - vb| just before the
// impact; it is sent once when a contact begins, not again while the two stay touching.
// TriggerEnter / TriggerExit: a is the trigger, b the body; point is the body's centre, normal
// zero, relativeSpeed the body's speed. A body that is disabled while inside gets its exit.
struct Contact {
  EventKind kind = EventKind::CollisionBegin;
  ObjectRef a, b;
  Vec3 point, normal;
  double relativeSpeed = 0;
};

enum class TriggerQuery : std::uint8_t { Ignore, Collide };

struct CastHit {
  ObjectRef object;
  double distance = 0;  // along the cast direction, to the sphere's centre at first touch
  Vec3 point;           // contact point
  Vec3 normal;          // from the hit surface towards the cast sphere
  Vec3 objectPosition;  // centre of the hit body or trigger; segment midpoint for a static
  bool isTrigger = false;
};

class World {
 public:
  explicit World(WorldSettings settings = {});

  // Settings; the tick may change between steps (it is the engine's fixed step).
  const WorldSettings& settings() const { return settings_; }
  void setTick(double seconds);
  double tick() const { return settings_.tick; }
  void setBed(Bed bed);
  const Bed& bed() const { return bed_; }
  // Layer collision matrix (all pairs collide by default); also filters triggers.
  void setLayerCollision(int layerA, int layerB, bool collide);
  bool layersCollide(int layerA, int layerB) const { return (layerMatrix_[layerA] >> layerB) & 1u; }

  // Ids are dense indices from 0 in order of creation, one sequence per kind. Nothing is ever
  // removed: disable a body instead.
  BodyId addBall(const BallDesc& desc);
  StaticId addSegment(const SegmentDesc& desc);
  TriggerId addTrigger(const TriggerDesc& desc);
  void addRail(const RailDesc& desc);
  std::size_t bodyCount() const { return bodies_.size(); }
  std::size_t staticCount() const { return statics_.size(); }
  std::size_t triggerCount() const { return triggers_.size(); }
  // End points of a static segment (z = its nose height), for drawing or rebuilding the table.
  Vec3 segmentStart(StaticId id) const { return {statics_[id].a.x, statics_[id].a.y, statics_[id].noseZ}; }
  Vec3 segmentEnd(StaticId id) const { return {statics_[id].b.x, statics_[id].b.y, statics_[id].noseZ}; }

  // Body state, world units and seconds. Setting position, velocity or spin wakes the body.
  Vec3 position(BodyId id) const { return bodies_[id].p; }
  Vec3 velocity(BodyId id) const { return bodies_[id].v; }
  Vec3 angularVelocity(BodyId id) const { return bodies_[id].w; }
  void setPosition(BodyId id, Vec3 p);
  void setVelocity(BodyId id, Vec3 v);
  void setAngularVelocity(BodyId id, Vec3 w);
  double radius(BodyId id) const { return bodies_[id].radius; }
  double mass(BodyId id) const { return bodies_[id].mass; }
  double maxAngularVelocity(BodyId id) const { return bodies_[id].maxW; }
  void setMaxAngularVelocity(BodyId id, double radPerSecond);
  // Instantaneous impulse (mass x units/s) at a world point; off the centre it adds spin.
  void applyImpulseAtPoint(BodyId id, Vec3 impulse, Vec3 worldPoint);
  void applyImpulse(BodyId id, Vec3 impulse) { applyImpulseAtPoint(id, impulse, bodies_[id].p); }
  // Sleep zeroes both velocities; a sleeping body is still hit and wakes when it is.
  void sleep(BodyId id);
  void wakeUp(BodyId id);
  bool isSleeping(BodyId id) const { return bodies_[id].sleeping; }
  void setSleepThresholds(BodyId id, double linearSq, double angular);
  // Constraint flags. A frozen z is kept bit for bit; a ball freed on the bed stays on the
  // cloth until it is over a pocket hole or off the bed, then falls.
  unsigned constraints(BodyId id) const { return bodies_[id].constraints; }
  void setConstraints(BodyId id, unsigned constraints);
  // Layer 0..31, for the collision matrix and cast masks.
  int layer(BodyId id) const { return bodies_[id].layer; }
  void setLayer(BodyId id, int layer);
  std::uint32_t collisionMask(BodyId id) const { return bodies_[id].mask; }
  void setCollisionMask(BodyId id, std::uint32_t mask);
  Material material(BodyId id) const { return bodies_[id].material; }
  void setMaterial(BodyId id, Material m);
  // A disabled body takes no part in motion, contacts, triggers or casts (a switched-off object).
  bool enabled(BodyId id) const { return bodies_[id].enabled; }
  void setEnabled(BodyId id, bool enabled);
  // Which closed-form state the body is in right now.
  MotionState motionState(BodyId id) const;
  // In the ball-return rail, running or asleep at its end.
  bool inRail(BodyId id) const { return bodies_[id].mode == Mode::Rail; }

  // Contacts that have begun and still touch are not reported again while they touch. This
  // forgets them, as a world built afresh from the same positions knows none: a table carried
  // on from one shot to the next reports the same contacts as one laid out for it. Not
  // journalled: make it between recordings.
  void forgetContacts();

  // Triggers may move (a probe); overlaps are tested at the end of every step.
  void setTriggerPosition(TriggerId id, Vec3 centre);
  Vec3 triggerPosition(TriggerId id) const { return triggers_[id].centre; }

  // Tag and opaque user data of any object, as notifications and casts carry them.
  const std::string& tag(ObjectId id) const;
  std::uintptr_t userData(ObjectId id) const;
  void setUserData(ObjectId id, std::uintptr_t data);
  ObjectRef ref(ObjectId id) const { return {id, tag(id), userData(id)}; }

  // Advances one tick; clears and refills notifications(), in the order things happened
  // (impacts during the tick, then trigger changes by trigger and body index).
  void step();
  const std::vector<Contact>& notifications() const { return notifications_.list; }
  // Game time simulated so far, seconds, and steps taken.
  double time() const { return time_; }
  std::uint64_t stepCount() const { return steps_; }
  // Impacts resolved so far (a measure of work, for benchmarks and tests).
  std::uint64_t impactCount() const { return impacts_; }

  // While a journal is attached, every change made through the operations above between steps
  // is appended to it (Journal.h); step() itself writes nothing there. A copy of the world
  // never carries the journal along.
  void attachJournal(std::shared_ptr<Journal> journal) { journal_.journal = std::move(journal); }
  void detachJournal() { journal_.journal.reset(); }
  bool journaling() const { return journal_.journal != nullptr; }
  // Makes a journalled change again, through the operation that made it.
  void apply(const Mutation& m);

  // First object hit by a sphere of the given radius swept from origin along direction (any
  // length) for at most maxDistance. Objects the sphere already overlaps at the origin are not
  // hit. Statics are tested at the origin's height.
  std::optional<CastHit> sphereCast(Vec3 origin, Vec3 direction, double radius, double maxDistance,
                                    std::uint32_t layerMask = 0xffffffffu,
                                    TriggerQuery triggers = TriggerQuery::Collide) const;
  // A cast asked again and again from one origin along one direction while the bodies move,
  // as a guard following a shot does each tick: what the statics and triggers give it is kept
  // here, and worked out again only when the cast or the world's fixed shapes change.
  class RepeatedCast {
    friend class World;
    Vec3 origin, direction;
    double radius = -1;
    std::uint32_t layerMask = 0;
    TriggerQuery triggers = TriggerQuery::Ignore;
    std::uint64_t shapes = 0;
    std::optional<CastHit> fixedHit;
  };
  // The same answer as the cast above, bit for bit.
  std::optional<CastHit> sphereCast(RepeatedCast& memo, Vec3 origin, Vec3 direction, double radius, double maxDistance,
                                    std::uint32_t layerMask, TriggerQuery triggers) const;

 private:
  enum class Mode : std::uint8_t { Bed, Planar, Airborne, Rail };

  struct Body {
    Vec3 p, v, w;
    double radius = 0, mass = 0, inertia = 0;
    Material material;
    int layer = 0;
    std::uint32_t mask = 0xffffffffu;
    std::string tag;
    std::uintptr_t userData = 0;
    unsigned constraints = 0;
    double maxW = 0, sleepLinearSq = 0, sleepAngular = 0;
    bool enabled = true, sleeping = false;
    Mode mode = Mode::Bed;
    MotionState state = MotionState::Stationary;  // of the current interval
    // Closed-form motion of the current interval: constant accelerations until tEnd.
    Vec3 a, alpha;
    double spinDecel = 0;  // |dwz/dt| on the cloth
    double tEnd = 0;       // absolute time inside the tick at which the state changes
    bool moving = false;   // anything but at rest
    int rail = -1;
    double railS = 0, railV = 0;
    bool railBlocked = false;  // against the closed end or the ball ahead
  };
  struct Segment {
    Vec3 a, b, dir, normal;  // xy; dir unit along, normal unit across
    double length = 0, noseZ = 0;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    Material material;
    int layer = 0;
    std::string tag;
    std::uintptr_t userData = 0;
  };
  struct Trigger {
    TriggerShape shape;
    Vec3 centre;
    double radius, zMin, zMax;
    int layer;
    std::string tag;
    std::uintptr_t userData;
    std::vector<std::uint8_t> inside;  // per body
  };
  struct Rail {
    Vec3 entrance, dir;
    double length, captureRadius, restitution;
  };
  // Where a body can be before the current horizon: its swept box.
  struct Box {
    double x0, x1, y0, y1, z0, z1;
    bool overlaps(const Box& o) const {
      return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1 && z0 <= o.z1 && o.z0 <= z1;
    }
  };
  // Statics bucketed in square cells, so a ball looks only at the cushions near its box.
  struct StaticGrid {
    double x0 = 0, y0 = 0, cell = 1.0;
    int nx = 0, ny = 0;
    std::vector<std::vector<std::uint32_t>> cells;
    bool built = false;
  };
  struct PairKey {
    std::uint32_t a, b;  // body index; b is a body index or kStaticBit | static index
    constexpr bool operator==(const PairKey&) const = default;
  };
  static constexpr std::uint32_t kStaticBit = 0x80000000u;

  void classify(Body& b, double now);
  Box sweptBox(const Body& b, double horizon) const;
  void buildStaticGrid();
  // Statics whose box may meet `box`, in index order, each once.
  void staticsNear(const Box& box, std::vector<std::uint32_t>& out);
  void computeMotion(Body& b, double now);
  void advance(Body& b, double dt) const;
  void transition(Body& b, double now);
  bool overBed(const Body& b) const;
  double contactRadius(const Body& b, const Segment& s) const;
  double pairImpact(const Body& i, const Body& j, double horizon) const;
  double segmentImpact(const Body& b, const Segment& s, double horizon, int& part) const;
  void resolvePair(std::uint32_t i, std::uint32_t j);
  // The ball-ball impacts of one instant, split into clusters that share balls; each cluster is
  // solved as one problem whose outcome does not depend on the order of pairs or body indices.
  void resolveSimultaneous(const std::vector<PairKey>& pairs);
  void resolveCluster(const PairKey* pairs, std::size_t count);
  // Normal impulses of the cluster's contacts (rows_) until each leaves at its target approach
  // speed (negative: separating); Jacobi sweeps, so every contact sees the same state.
  void solveNormals();
  Vec3 frictionImpulse(const Body& A, const Body& B, Vec3 n, double J) const;
  void throwFriction(Body& A, Body& B, Vec3 n, double J);
  void resolveSegment(std::uint32_t i, std::uint32_t k, int part);
  void applyBodyImpulse(Body& b, Vec3 impulse, Vec3 offset);
  // Velocity and spin changes of an impulse and an angular impulse, constraints applied.
  Vec3 linearResponse(const Body& b, Vec3 impulse) const;
  Vec3 angularResponse(const Body& b, Vec3 angularImpulse) const;
  void clampSpin(Body& b) const;
  void separateOverlaps(double now);
  void projectOverlaps();
  bool isResting(PairKey k) const;
  void countImpact(PairKey k);
  void settleResting();
  // One order-free pass over pairs of bodies: every overlap (closer than D - slack) is pushed
  // apart, each body moving by the mean of its pairs' pushes, and loses its approach; with
  // removeAllApproach the pairs that do not overlap lose it too. False if it touched nothing.
  bool pushApart(const std::vector<PairKey>& pairs, double slack, bool removeAllApproach);
  void overlappingPairs(double slack, bool awakeOnly, std::vector<PairKey>& out) const;
  void separateFromSegment(Body& A, const Segment& s);
  void stepRails();
  void sleepBody(Body& b);
  void note(Mutation::Op op, std::uint32_t id, Vec3 a = {}, Vec3 b = {}, double x = 0, double y = 0,
            std::uint32_t u = 0);
  void noteReshaped() {
    if (journal_.journal) journal_.journal->replayable = false;
  }
  void updateTriggers();
  void updateTouching();
  // One sphere cast, against the bodies, the fixed shapes (statics and triggers), or both.
  std::optional<CastHit> castAgainst(Vec3 origin, Vec3 direction, double r, double maxDistance, std::uint32_t layerMask,
                                     TriggerQuery triggers, bool bodies, bool fixedShapes) const;
  // Renewed whenever a static or trigger is added or moved; a copy keeps it with the same shapes.
  void reshapeFixed();
  void noteCollision(std::uint32_t i, std::uint32_t other, Vec3 point, Vec3 normal, double speed);
  bool participates(const Body& b) const { return b.enabled && b.mode != Mode::Rail; }
  // The matrix and the body's own mask both allow it.
  bool collides(const Body& b, int otherLayer) const {
    return ((b.mask >> otherLayer) & 1u) && layersCollide(b.layer, otherLayer);
  }
  bool collides(const Body& a, const Body& b) const { return collides(a, b.layer) && collides(b, a.layer); }

  WorldSettings settings_;
  Bed bed_;
  std::vector<Body> bodies_;
  std::vector<Segment> statics_;
  std::vector<Trigger> triggers_;
  std::vector<Rail> rails_;
  std::uint64_t shapes_ = 0;
  std::uint32_t layerMatrix_[32];
  // A copy of the world starts with no notifications: their tags point into the original.
  struct Notifications {
    std::vector<Contact> list;
    Notifications() = default;
    Notifications(const Notifications&) {}
    Notifications(Notifications&&) = default;
    Notifications& operator=(const Notifications&) {
      list.clear();
      return *this;
    }
    Notifications& operator=(Notifications&&) = default;
  };
  Notifications notifications_;
  // A copy starts without the journal: the copy is what replays it.
  struct JournalLink {
    std::shared_ptr<Journal> journal;
    JournalLink() = default;
    JournalLink(const JournalLink&) {}
    JournalLink(JournalLink&&) = default;
    JournalLink& operator=(const JournalLink&) {
      journal.reset();
      return *this;
    }
    JournalLink& operator=(JournalLink&&) = default;
  };
  JournalLink journal_;
  std::vector<PairKey> touching_, hitThisTick_;
  // Pairs that met repeatedly inside this tick: pushing contacts, settled at its end.
  std::vector<std::pair<PairKey, int>> impactCounts_;
  std::vector<PairKey> resting_;
  // Impacts found within the simultaneity tolerance of the earliest one in the current scan.
  struct Candidate {
    double t;
    std::uint32_t a, b;  // b: body index, or a static index for a cushion
    int part;            // -1 for a ball-ball pair
  };
  std::vector<Candidate> candidates_;
  std::vector<PairKey> simultaneous_;
  // Scratch of the cluster solve.
  struct Row {
    std::uint32_t a, b;  // local body slots
    Vec3 n;              // from a to b
    double target, diag, step, lambda, speed;
  };
  struct Incidence {
    std::uint32_t row;
    double sign;  // -1 for the row's a, +1 for its b
  };
  std::vector<Row> rows_;
  std::vector<std::uint32_t> clusterBodies_;   // local slot -> body index
  std::vector<std::uint32_t> incidenceStart_;  // per local slot, into incidence_
  std::vector<Incidence> incidence_;
  std::vector<Vec3> v0_, clusterV_;                                    // per local slot
  std::vector<std::uint32_t> localOf_;                                 // body index -> local slot (or ~0u)
  std::vector<std::uint32_t> group_;                                   // union-find parents over bodies
  std::vector<std::pair<std::uint32_t, std::uint32_t>> clusterOrder_;  // (cluster root, pair)
  std::vector<std::uint32_t> fill_;
  std::vector<PairKey> clusterPairs_, overlaps_;
  std::vector<Vec3> rowImpulse_, scratchTerms_, scratchSpins_;
  std::vector<double> sumScratch_;
  struct PushTerm {
    std::uint32_t body;
    Vec3 dp, dv;
  };
  std::vector<PushTerm> pushTerms_;
  std::vector<std::uint32_t> onRail_;  // scratch, kept to spare an allocation per tick
  std::vector<Box> boxes_;             // scratch: per body, for the current scan
  std::vector<std::uint32_t> near_;    // scratch: statics near one body
  std::vector<std::uint32_t> stamp_;   // per static: the last query that listed it
  std::uint32_t query_ = 0;
  StaticGrid grid_;
  double time_ = 0;
  std::uint64_t steps_ = 0, impacts_ = 0;
  // Something placed a body from outside since the last tick: overlaps are looked for even in
  // a tick without impacts.
  bool placed_ = true;
};

}  // namespace rl::physics
