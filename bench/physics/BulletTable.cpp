/*
 * Plays the same table in Bullet, built from our own table's geometry: a bed, a box behind each
 * cushion segment and a sphere per ball. The constructor sets everything up, strike pushes the
 * first ball, and step is then called repeatedly until atRest holds. Each step advances one tick
 * and afterwards takes balls inside a pocket's capture circle out of the world, marking them in
 * inPlay, which atRest reads to skip them. Positive z points down throughout.
 */
#include "BulletTable.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>

namespace rl::physics::bench {

// The order of members matters. The world is built from the addresses of the four objects above
// it, and bodies hold raw pointers to shapes and states, so they are declared after them and
// destroyed first.
struct BulletTable::Impl {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btDefaultMotionState>> states;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<btRigidBody*> balls;
  std::vector<bool> inPlay;
  std::array<Vec3, 6> pockets;
  double captureRadius = 0;

  btRigidBody* add(btCollisionShape* shape, double mass, const btTransform& at) {
    btVector3 inertia(0, 0, 0);
    // In Bullet a mass of zero makes a static body, which needs no inertia; the bed and the
    // cushions use that.
    if (mass > 0) shape->calculateLocalInertia(static_cast<btScalar>(mass), inertia);
    states.push_back(std::make_unique<btDefaultMotionState>(at));
    btRigidBody::btRigidBodyConstructionInfo info(static_cast<btScalar>(mass), states.back().get(), shape, inertia);
    bodies.push_back(std::make_unique<btRigidBody>(info));
    world.addRigidBody(bodies.back().get());
    return bodies.back().get();
  }
};

BulletTable::BulletTable(const TableGeometry& g, const std::vector<Vec3>& balls, double tick)
    : impl_(std::make_unique<Impl>()), tick_(tick) {
  Impl& m = *impl_;
  m.world.setGravity(btVector3(0, 0, static_cast<btScalar>(65.2)));
  // Bullet multiplies the two friction and restitution values of a contact.
  const double ballFriction = std::sqrt(0.2), ballRestitution = std::sqrt(0.95);

  // The bed: its top face is where a ball's bottom rests.
  const double bedTop = g.ballZ + g.ballRadius;
  auto* bed = new btBoxShape(btVector3(7, 4.5, 0.5));
  m.shapes.emplace_back(bed);
  btTransform at;
  at.setIdentity();
  // Box shapes take half extents, so the centre lies 0.5 beyond bedTop to bring the top face
  // exactly there.
  at.setOrigin(btVector3(0, -0.65f, static_cast<btScalar>(bedTop + 0.5)));
  btRigidBody* bedBody = m.add(bed, 0, at);
  // Multiplied by the ball's own sqrt(0.2) this gives a contact friction of 0.2. The zero
  // restitution below makes every product with the bed zero.
  bedBody->setFriction(static_cast<btScalar>(std::sqrt(0.2)));
  bedBody->setRestitution(0);
  bedBody->setRollingFriction(static_cast<btScalar>(0.01));
  bedBody->setSpinningFriction(static_cast<btScalar>(0.01));

  // A box behind every cushion and jaw segment of our table, its face on the nose line.
  World ours;
  // Built only to read its segments and pockets; this world is never stepped.
  Table table = buildStandardTable(ours, g);
  m.pockets = table.pocketCentres;
  m.captureRadius = g.captureRadius;
  const Vec3 centre{0.5 * (g.xMin + g.xMax), 0.5 * (g.yMin + g.yMax), 0};
  const double half = 0.1;
  for (StaticId k = table.firstStatic; k < table.firstStatic + table.staticCount; ++k) {
    Vec3 a = ours.segmentStart(k), b = ours.segmentEnd(k);
    Vec3 along = (b - a).xy();
    double len = along.length();
    Vec3 dir = along / len, n{-dir.y, dir.x, 0};
    Vec3 mid = (a + b) * 0.5;
    // The normal's side depends on the direction of the segment. One running along +x gives +y,
    // which is kept when the segment lies on the +y side of the centre and turned round on the
    // other.
    if (dot(n, (mid - centre).xy()) < 0) n = -n;  // outward
    auto* box = new btBoxShape(btVector3(static_cast<btScalar>(0.5 * len), static_cast<btScalar>(half), 0.3f));
    m.shapes.emplace_back(box);
    btTransform t;
    t.setIdentity();
    // Moved out by half the box's depth, so the inner face stays on the segment.
    Vec3 c = mid + n * half;
    t.setOrigin(btVector3(static_cast<btScalar>(c.x), static_cast<btScalar>(c.y), static_cast<btScalar>(g.ballZ)));
    t.setRotation(btQuaternion(btVector3(0, 0, 1), static_cast<btScalar>(std::atan2(dir.y, dir.x))));
    btRigidBody* body = m.add(box, 0, t);
    // Divided by the ball's value, so the product at contact comes out as 0.2, and the restitution
    // below as 0.85.
    body->setFriction(static_cast<btScalar>(0.2 / ballFriction));
    body->setRestitution(static_cast<btScalar>(0.85 / ballRestitution));
  }

  // One shape serves all the balls, as they share a radius.
  auto* sphere = new btSphereShape(static_cast<btScalar>(g.ballRadius));
  m.shapes.emplace_back(sphere);
  for (const Vec3& p : balls) {
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3(static_cast<btScalar>(p.x), static_cast<btScalar>(p.y), static_cast<btScalar>(g.ballZ)));
    btRigidBody* b = m.add(sphere, g.ballMass, t);
    b->setFriction(static_cast<btScalar>(ballFriction));
    b->setRestitution(static_cast<btScalar>(ballRestitution));
    b->setRollingFriction(static_cast<btScalar>(0.01));
    b->setSpinningFriction(static_cast<btScalar>(0.01));
    // A ball that moves more than half its radius in a tick is swept with a slightly smaller
    // sphere, so a fast one can't jump through a cushion.
    b->setCcdMotionThreshold(static_cast<btScalar>(0.5 * g.ballRadius));
    b->setCcdSweptSphereRadius(static_cast<btScalar>(0.9 * g.ballRadius));
    // The same limits as in atRest, where the linear one is compared squared.
    b->setSleepingThresholds(static_cast<btScalar>(std::sqrt(0.005)), 0.25f);
    b->setActivationState(ACTIVE_TAG);
    m.balls.push_back(b);
    m.inPlay.push_back(true);
  }
}

BulletTable::~BulletTable() {
  // The bodies are destroyed before the world, being declared after it, so they have to leave it
  // first. Potted balls already have.
  for (auto& b : impl_->bodies) {
    if (b->isInWorld()) impl_->world.removeRigidBody(b.get());
  }
}

void BulletTable::strike(Vec3 impulse, Vec3 offset) {
  btRigidBody* cue = impl_->balls[0];
  // A sleeping body would not move under the impulse, so it is woken first.
  cue->activate(true);
  cue->applyImpulse(
      btVector3(static_cast<btScalar>(impulse.x), static_cast<btScalar>(impulse.y), static_cast<btScalar>(impulse.z)),
      btVector3(static_cast<btScalar>(offset.x), static_cast<btScalar>(offset.y), static_cast<btScalar>(offset.z)));
}

void BulletTable::step() {
  Impl& m = *impl_;
  // The elapsed time equals the fixed step and one substep is allowed, so each call simulates
  // exactly one tick.
  m.world.stepSimulation(static_cast<btScalar>(tick_), 1, static_cast<btScalar>(tick_));
  time_ += tick_;
  // Pockets as the table takes them: a ball whose centre enters a capture circle leaves play.
  for (std::size_t i = 0; i < m.balls.size(); ++i) {
    if (!m.inPlay[i]) continue;
    btVector3 p = m.balls[i]->getCenterOfMassPosition();
    for (const Vec3& c : m.pockets) {
      if (std::hypot(p.x() - c.x, p.y() - c.y) < m.captureRadius) {
        m.world.removeRigidBody(m.balls[i]);
        m.inPlay[i] = false;
        break;
      }
    }
  }
}

bool BulletTable::atRest() const {
  for (std::size_t i = 0; i < impl_->balls.size(); ++i) {
    if (!impl_->inPlay[i]) continue;
    const btRigidBody* b = impl_->balls[i];
    // Speed is compared squared, so the limit is about 0.071; spin is compared directly. With no
    // ball left in play the table counts as at rest.
    if (b->getLinearVelocity().length2() >= 0.005f || b->getAngularVelocity().length() >= 0.25f) return false;
  }
  return true;
}

}  // namespace rl::physics::bench
