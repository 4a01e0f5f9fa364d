#pragma once
// The standard table built in Bullet (btDiscreteDynamicsWorld): sphere bodies on a static bed,
// static boxes along every cushion and jaw segment of our table, the same materials, sleep
// thresholds and fixed tick, continuous collision on for the balls.

#include <array>
#include <memory>
#include <vector>

#include "platform/physics/Table.h"
#include "platform/physics/World.h"

namespace rl::physics::bench {

class BulletTable {
 public:
  // Builds the table and the balls at the given positions (index 0 the cue ball).
  BulletTable(const TableGeometry& g, const std::vector<Vec3>& balls, double tick);
  ~BulletTable();
  BulletTable(const BulletTable&) = delete;
  BulletTable& operator=(const BulletTable&) = delete;

  void strike(Vec3 impulse, Vec3 offset);
  void step();
  // Every ball still on the table under the table's sleep thresholds.
  bool atRest() const;
  double time() const { return time_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  double tick_, time_ = 0;
};

}  // namespace rl::physics::bench
