#pragma once
// The table's pictures in the scene: rails, cushions, cloth, pockets and diamond sights,
// laid out on the bed's measured extent.

#include "platform/engine/Scene.h"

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

engine::GameObject* buildTableView(engine::Scene& s, const BedExtent& bed = {});

}  // namespace rl::scenes
