/*
 * Turns a set of table dimensions into cushions, pocket triggers, a bed with holes and a rail in a
 * World, and places balls on it. buildStandardTable lays the walls first, collecting the pocket
 * centres as it goes, and uses those centres for both holes and triggers so that the two agree.
 * rackSlot gives the rack's grid, standardRack assigns balls to it, and addBalls creates the
 * bodies from the resulting positions.
 */
#include "platform/physics/Table.h"

#include <cmath>

namespace rl::physics {

Table buildStandardTable(World& world, const TableGeometry& g) {
  Table t;
  t.geometry = g;
  // Statics already in the world are allowed for: the table's own run from firstStatic for
  // staticCount entries.
  t.firstStatic = static_cast<StaticId>(world.staticCount());
  const double nz = g.noseZ();
  auto wall = [&](Vec3 a, Vec3 b) { world.addSegment({a, b, nz, g.cushionMaterial, g.tableLayer, "bumper", 0}); };
  // Each corner jaw tip sits this far from the corner along its cushion, so tip to tip is a *
  // sqrt(2): a mouth of 0.77 gives a of about 0.544.
  const double a = g.cornerMouth / std::sqrt(2.0);
  const double xs = 0.5 * (g.xMin + g.xMax);
  const double hm = 0.5 * g.sideMouth, ht = 0.5 * g.sideThroat;

  // Cushion noses between the pocket mouths.
  wall({g.xMin + a, g.yMax}, {xs - hm, g.yMax});
  wall({xs + hm, g.yMax}, {g.xMax - a, g.yMax});
  wall({g.xMin + a, g.yMin}, {xs - hm, g.yMin});
  wall({xs + hm, g.yMin}, {g.xMax - a, g.yMin});
  wall({g.xMin, g.yMin + a}, {g.xMin, g.yMax - a});
  wall({g.xMax, g.yMin + a}, {g.xMax, g.yMax - a});

  Bed bed;
  bed.ballZ = g.ballZ;
  bed.xMin = g.xMin;
  bed.xMax = g.xMax;
  bed.yMin = g.yMin;
  bed.yMax = g.yMax;
  bed.floorZ = g.floorZ;

  // Corner jaws run back along the pocket's diagonal; a closed back keeps a ball that was not
  // taken out of play inside the pocket.
  struct Corner {
    double cx, cy, sx, sy;
  };
  auto corner = [&](Corner c) {
    // Unit vector out of the table along the corner's diagonal; sx and sy are the signs of the
    // corner.
    Vec3 u{c.sx / std::sqrt(2.0), c.sy / std::sqrt(2.0), 0};
    Vec3 t1{c.cx - c.sx * a, c.cy, 0}, t2{c.cx, c.cy - c.sy * a, 0};
    Vec3 w1 = t1 + u * g.pocketDepth, w2 = t2 + u * g.pocketDepth;
    wall(t1, w1);
    wall(t2, w2);
    wall(w1, w2);
    return Vec3{c.cx, c.cy, g.ballZ};
  };
  // The jaws narrow from half the mouth at the cushion line to half the throat at the back wall.
  // sy is +1 or -1, pointing out of the table.
  auto side = [&](double cy, double sy) {
    Vec3 t1{xs - hm, cy, 0}, t2{xs + hm, cy, 0};
    Vec3 w1{xs - ht, cy + sy * g.pocketDepth, 0}, w2{xs + ht, cy + sy * g.pocketDepth, 0};
    wall(t1, w1);
    wall(t2, w2);
    wall(w1, w2);
    return Vec3{xs, cy + sy * g.sidePocketSetBack, g.ballZ};
  };
  t.pocketCentres[0] = corner({g.xMin, g.yMax, -1, 1});
  t.pocketCentres[1] = side(g.yMax, 1);
  t.pocketCentres[2] = corner({g.xMax, g.yMax, 1, 1});
  t.pocketCentres[3] = corner({g.xMax, g.yMin, 1, -1});
  t.pocketCentres[4] = side(g.yMin, -1);
  t.pocketCentres[5] = corner({g.xMin, g.yMin, -1, -1});
  // Counted once all walls are in, and before anything else could add statics.
  t.staticCount = static_cast<StaticId>(world.staticCount()) - t.firstStatic;

  for (int i = 0; i < 6; ++i) {
    const Vec3 c = t.pocketCentres[i];
    bed.holes.push_back({c.x, c.y, g.captureRadius});
    TriggerDesc d;
    d.shape = TriggerShape::Cylinder;
    d.centre = c;
    // The ball's sphere reaches the trigger exactly when its centre enters the capture circle.
    d.radius = g.captureRadius - g.ballRadius;
    // The height band is wide around the bed plane, so in practice the plan distance decides for a
    // ball on the cloth.
    d.zMin = g.ballZ - 1.0;
    d.zMax = g.ballZ + 1.0;
    d.layer = g.tableLayer;
    d.tag = "Pot" + std::to_string(i + 1);
    t.pockets[i] = world.addTrigger(d);
  }
  // The bed is handed over only now because the loop above fills in its holes.
  world.setBed(bed);
  world.addRail({g.railEntrance, g.railEnd, 0.1, 0.3});
  return t;
}

BodyId addTableBall(World& world, const TableGeometry& g, const std::string& tag, Vec3 position) {
  BallDesc d;
  d.position = position;
  d.radius = g.ballRadius;
  d.mass = g.ballMass;
  d.material = g.ballMaterial;
  d.layer = g.ballLayer;
  d.tag = tag;
  // With z frozen, classify keeps the ball in the bed plane over a hole too; it does not fall in
  // by itself.
  d.constraints = kFreezePositionZ;
  d.maxAngularVelocity = g.maxSpin;
  return world.addBall(d);
}

Vec3 rackSlot(const TableGeometry& g, int row, int column) {
  const double r = g.ballRadius, d = 2 * r;
  // Rows are sqrt(3) r apart and each starts r further in +y. Row 4 runs from +4r at column 0 to
  // -4r at column 4, centred on the foot spot.
  return {g.footSpot.x + row * std::sqrt(3.0) * r, g.footSpot.y + row * r - column * d, g.ballZ};
}

std::array<Vec3, 15> standardRack(const TableGeometry& g) {
  // (row, column) of balls 1..15.
  static constexpr int kSlots[15][2] = {{4, 0}, {0, 0}, {1, 0}, {1, 1}, {2, 0}, {2, 2}, {3, 0}, {2, 1},
                                        {4, 3}, {3, 1}, {3, 2}, {3, 3}, {4, 1}, {4, 2}, {4, 4}};
  std::array<Vec3, 15> out;
  // Ball n + 1 takes entry n: entry 7, ball 8, is (2, 1), whose y offset is 2r - 2r = 0.
  for (int n = 0; n < 15; ++n) out[n] = rackSlot(g, kSlots[n][0], kSlots[n][1]);
  return out;
}

std::array<BodyId, 16> addBalls(World& world, const TableGeometry& g, Vec3 cuePosition,
                                const std::array<Vec3, 15>& rack) {
  std::array<BodyId, 16> ids{};
  ids[0] = addTableBall(world, g, "WhiteBall", cuePosition);
  // rack has no entry for the cue ball, hence the shift by one.
  for (int n = 1; n <= 15; ++n) ids[n] = addTableBall(world, g, "Ball" + std::to_string(n), rack[n - 1]);
  return ids;
}

}  // namespace rl::physics
