// Swept boxes and the static grid: which pairs and which cushions a scan needs to look at.

#include <algorithm>
#include <cmath>

#include "platform/physics/World.h"
#include "platform/physics/WorldDetail.h"

namespace rl::physics {

using namespace detail;

World::Box World::sweptBox(const Body& b, double h) const {
  const double r = b.radius;
  const double rx = r + reach(b.v.x, b.a.x, h), ry = r + reach(b.v.y, b.a.y, h), rz = r + reach(b.v.z, b.a.z, h);
  return {b.p.x - rx, b.p.x + rx, b.p.y - ry, b.p.y + ry, b.p.z - rz, b.p.z + rz};
}

void World::buildStaticGrid() {
  StaticGrid g;
  g.built = true;
  if (statics_.empty()) {
    grid_ = std::move(g);
    return;
  }
  double x0 = kInf, x1 = -kInf, y0 = kInf, y1 = -kInf;
  for (const Segment& s : statics_) {
    x0 = std::min(x0, s.minX);
    x1 = std::max(x1, s.maxX);
    y0 = std::min(y0, s.minY);
    y1 = std::max(y1, s.maxY);
  }
  // About a ball's travel in a fast tick per cell, and never more than 64 cells a side.
  g.cell = std::max({0.5, (x1 - x0) / 64, (y1 - y0) / 64});
  g.x0 = x0;
  g.y0 = y0;
  g.nx = static_cast<int>((x1 - x0) / g.cell) + 1;
  g.ny = static_cast<int>((y1 - y0) / g.cell) + 1;
  g.cells.assign(static_cast<std::size_t>(g.nx * g.ny), {});
  for (std::uint32_t k = 0; k < statics_.size(); ++k) {
    const Segment& s = statics_[k];
    int cx0 = static_cast<int>((s.minX - g.x0) / g.cell), cx1 = static_cast<int>((s.maxX - g.x0) / g.cell);
    int cy0 = static_cast<int>((s.minY - g.y0) / g.cell), cy1 = static_cast<int>((s.maxY - g.y0) / g.cell);
    for (int cy = cy0; cy <= cy1; ++cy)
      for (int cx = cx0; cx <= cx1; ++cx) g.cells[static_cast<std::size_t>(cy * g.nx + cx)].push_back(k);
  }
  grid_ = std::move(g);
  stamp_.assign(statics_.size(), 0);
  query_ = 0;
}

void World::staticsNear(const Box& box, std::vector<std::uint32_t>& out) {
  out.clear();
  if (!(box.x0 <= box.x1 && box.y0 <= box.y1)) return;  // a NaN ball meets nothing
  if (!grid_.built) buildStaticGrid();
  if (grid_.cells.empty()) return;
  const StaticGrid& g = grid_;
  auto cellOf = [&](double v, double origin, int count) {
    return std::clamp(static_cast<int>(std::floor((v - origin) / g.cell)), -1, count);
  };
  int cx0 = cellOf(box.x0, g.x0, g.nx), cx1 = cellOf(box.x1, g.x0, g.nx);
  int cy0 = cellOf(box.y0, g.y0, g.ny), cy1 = cellOf(box.y1, g.y0, g.ny);
  cx0 = std::max(cx0, 0), cy0 = std::max(cy0, 0);
  cx1 = std::min(cx1, g.nx - 1), cy1 = std::min(cy1, g.ny - 1);
  if (cx0 > cx1 || cy0 > cy1) return;
  if (++query_ == 0) {
    std::fill(stamp_.begin(), stamp_.end(), 0);
    query_ = 1;
  }
  for (int cy = cy0; cy <= cy1; ++cy)
    for (int cx = cx0; cx <= cx1; ++cx)
      for (std::uint32_t k : g.cells[static_cast<std::size_t>(cy * g.nx + cx)]) {
        if (stamp_[k] == query_) continue;
        stamp_[k] = query_;
        out.push_back(k);
      }
  // Index order, as a full scan would meet them, so that ties resolve the same way.
  std::sort(out.begin(), out.end());
}

}  // namespace rl::physics
