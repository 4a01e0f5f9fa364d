#pragma once
// A world holding the standard table, with the handful of moves every physics test makes.

#include <string>
#include <vector>

#include "platform/physics/Table.h"
#include "platform/physics/World.h"

namespace rl::physics::testing {

// Names parameterised cases after their `name` field.
struct CaseName {
  template <class Info>
  std::string operator()(const Info& i) const {
    return i.param.name;
  }
};

struct TableWorld {
  World world;
  Table table;
  std::vector<BodyId> balls;

  explicit TableWorld(WorldSettings s = {}, const TableGeometry& geometry = {}) : world(s) {
    table = buildStandardTable(world, geometry);
  }

  const TableGeometry& g() const { return table.geometry; }
  double R() const { return table.geometry.ballRadius; }

  BodyId add(const std::string& tag, double x, double y) {
    BodyId id = addTableBall(world, table.geometry, tag, {x, y, table.geometry.ballZ});
    balls.push_back(id);
    return id;
  }

  void rack() {
    auto ids = addBalls(world, table.geometry, table.geometry.headSpot, standardRack(table.geometry));
    balls.assign(ids.begin(), ids.end());
  }

  // Cue impulse along dir, struck at the ball centre plus offset (world axes; -z is up).
  void strike(BodyId id, Vec3 dir, double impulse, Vec3 offset = {}) {
    world.applyImpulseAtPoint(id, dir.normalized() * impulse, world.position(id) + offset);
  }

  bool atRest() const {
    for (BodyId id : balls) {
      if (!world.enabled(id)) continue;
      if (!(world.velocity(id) == Vec3{}) || !(world.angularVelocity(id) == Vec3{})) return false;
    }
    return true;
  }

  // Takes a ball out of play as the table does when its pocket trigger fires.
  void takePotted() {
    for (const Contact& c : world.notifications()) {
      if (c.kind == EventKind::TriggerEnter && c.a.tag.starts_with("Pot")) world.setEnabled(c.b.id.index, false);
    }
  }

  // Steps until every ball in play is at rest; returns the game time taken, or -1.
  double runUntilRest(double maxSeconds) {
    double start = world.time();
    while (world.time() - start < maxSeconds) {
      world.step();
      takePotted();
      if (atRest()) return world.time() - start;
    }
    return -1;
  }
};

}  // namespace rl::physics::testing
