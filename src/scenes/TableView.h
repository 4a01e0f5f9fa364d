#pragma once
// The table's pictures in the scene: rails, cushions, cloth, pockets and diamond sights,
// laid out on the bed's measured extent.

#include "platform/engine/Scene.h"
#include "platform/physics/Table.h"

namespace rl::scenes {

// The bed between the cushion noses, world units.
struct BedExtent {
  float xMin = -5.355f, xMax = 5.393f, yMin = -3.288f, yMax = 1.995f;
  float centreX() const { return (xMin + xMax) * 0.5f; }
  float centreY() const { return (yMin + yMax) * 0.5f; }
};

// The table's picture out to the rails' outer edges, world units.
struct TableFootprint {
  float xMin, yMin, xMax, yMax;
};
TableFootprint tableFootprint(const BedExtent& bed = {});

// Each pocket's opening ("Pocket1Hole".."Pocket6Hole"), drawn over the cloth, is the table's
// capture circle: a ball whose centre is over it drops, and one resting at its edge has less
// than half of itself over it, so it looks on the cloth. The leather rim ("Pocket1"..) lies
// under the cloth and shows only on the cushions and rails.
engine::GameObject* buildTableView(engine::Scene& s, const BedExtent& bed, const physics::Table& table);

}  // namespace rl::scenes
