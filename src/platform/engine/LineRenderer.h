#pragma once
// Line drawers: a polyline of world points drawn as flat strips of a width in world units,
// with a colour blended from start to end (the aiming guide draws with these).

#include <vector>

#include "platform/engine/Renderer.h"

namespace rl::engine {

class LineRenderer : public Renderer {
 public:
  float startWidth = 0.05f, endWidth = 0.05f;  // world units
  Color startColor = Color::white(), endColor = Color::white();
  bool useWorldSpace = true;  // false: points are in the object's local space

  int positionCount() const { return static_cast<int>(points_.size()); }
  void setPositionCount(int n) { points_.resize(n > 0 ? static_cast<size_t>(n) : 0); }
  void setPosition(int i, Vector3 p) {
    if (i >= 0 && i < positionCount()) points_[static_cast<size_t>(i)] = p;
  }
  Vector3 getPosition(int i) const { return points_.at(static_cast<size_t>(i)); }
  void setPositions(std::vector<Vector3> pts) { points_ = std::move(pts); }

  void draw(const DrawContext& ctx) override;

 private:
  std::vector<Vector3> points_;
};

}  // namespace rl::engine
