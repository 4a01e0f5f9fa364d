#pragma once
// The standard table: cushion noses, pocket jaws, pocket triggers ("Pot1".."Pot6"), cushions
// tagged "bumper", the ball-return rail, and the rack. Tests, benchmarks and the table scene all
// build it from here so they play on the same geometry.

#include <array>
#include <string>

#include "platform/physics/World.h"

namespace rl::physics {

struct TableGeometry {
  double ballRadius = 0.19;
  // Sets how lively the cue is: the largest cue impulse (1.55) sends the ball off at 25.8 units/s.
  double ballMass = 0.06;
  double ballZ = -0.24;  // centre height of a ball on the cloth
  // Cushion nose lines, as the ball's contact sees them in the bed plane.
  double xMin = -5.355, xMax = 5.393, yMin = -3.288, yMax = 1.995;
  double noseHeight = 1.27;   // in ball radii above the bed (63.5% of the diameter)
  double cornerMouth = 0.77;  // jaw tip to jaw tip
  double sideMouth = 0.86;
  double sideThroat = 0.72;         // side pocket width at the back
  double pocketDepth = 0.5;         // jaw length from the mouth to the back wall
  double captureRadius = 0.30;      // a ball whose centre is inside this circle drops
  double sidePocketSetBack = 0.25;  // capture centre behind the side mouth line
  Vec3 headSpot{-2.9, -0.69, -0.24};
  Vec3 centreSpot{0, -0.69, -0.24};
  Vec3 footSpot{2.7, -0.69, -0.24};
  Vec3 railEntrance{5.61, 1.317, 5.45};
  Vec3 railEnd{5.61, -4.483, 5.75};
  double floorZ = 20.0;
  Material ballMaterial{0.06, 0.95};
  Material cushionMaterial{0.2, 0.85};
  int ballLayer = 8;
  int tableLayer = 0;
  // Largest cue impulse of the table controller (50 steps, cue power 0).
  double maxCueImpulse = 1.55;
  // The same with the catalogue's strongest cue (power 5): 30 units/s.
  double strongestCueImpulse = 1.8;
  // Spin cap, rad/s. A horizontal cue striking b below the centre gives w / v = 5 b / (2 R^2);
  // at the miscue limit (b = R / 2) with the strongest cue that is 197 rad/s, and a ball rolling
  // at 30 units/s turns at 158; the break, struck 1.7 times as hard, reaches 336 and 268. The
  // cap sits above all of them so that no strike is cut.
  double maxSpin = 350.0;

  double noseZ() const { return ballZ + ballRadius - noseHeight * ballRadius; }
};

struct Table {
  TableGeometry geometry;
  std::array<TriggerId, 6> pockets{};   // Pot1..Pot6
  std::array<Vec3, 6> pocketCentres{};  // capture circle centres
  StaticId firstStatic = 0, staticCount = 0;
};

// Adds the bed, cushions, jaws, pockets and rail to the world. Pockets are numbered 1 (-x,+y
// corner), 2 (+y side), 3 (+x,+y corner), 4 (+x,-y corner), 5 (-y side), 6 (-x,-y corner).
Table buildStandardTable(World& world, const TableGeometry& g = {});

// A ball body with the table's radius, mass, material, layer, z freeze and spin cap.
BodyId addTableBall(World& world, const TableGeometry& g, const std::string& tag, Vec3 position);

// Rack slots, apex on the foot spot: row k holds columns 0..k, every ball touching its
// neighbours (rows sqrt(3)/2 diameters apart).
// Returns the slot centre for (row, column).
Vec3 rackSlot(const TableGeometry& g, int row, int column);

// A legal fixed rack: ball n (1..15) at entry n - 1 (1 and 15 in the back corners, 8 in the
// centre, 9 fourth in the back row).
std::array<Vec3, 15> standardRack(const TableGeometry& g);

// Cue ball ("WhiteBall") at cuePosition and balls "Ball1".."Ball15" at rack[n - 1]; returns
// the ids in rack order (index 0 the cue ball).
std::array<BodyId, 16> addBalls(World& world, const TableGeometry& g, Vec3 cuePosition,
                                const std::array<Vec3, 15>& rack);

}  // namespace rl::physics
