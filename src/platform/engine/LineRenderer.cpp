/*
 * Builds one quad per segment of a polyline and sends them together in a single drawTriangles
 * call, with width and colour blended by distance along the line rather than by point index.
 */
#include "platform/engine/LineRenderer.h"

#include "platform/engine/GameObject.h"

namespace rl::engine {

void LineRenderer::draw(const DrawContext& ctx) {
  if (points_.size() < 2) return;
  std::vector<Vector3> w(points_);
  if (!useWorldSpace)
    for (auto& p : w) p = gameObject().transformPoint(p);
  // Total length, so colour and width blend along the whole line.
  std::vector<float> along(w.size(), 0);
  for (size_t i = 1; i < w.size(); ++i) along[i] = along[i - 1] + Vector3::distance(w[i - 1], w[i]);
  float total = along.back() > 0 ? along.back() : 1;
  std::vector<Vertex> v;
  std::vector<int> idx;
  for (size_t i = 0; i + 1 < w.size(); ++i) {
    Vector3 d = w[i + 1] - w[i];
    // The normal lies in the xy plane, so repeated points or a step purely along z give no
    // direction to widen in, and the segment is skipped.
    Vector3 n = Vector3{-d.y, d.x, 0}.normalized();
    if (n.sqrMagnitude() == 0) continue;
    // With points at distances 0, 1 and 4, the middle one gets t = 0.25; a width going from 0.1 to
    // 0.5 is 0.2 there, so 0.1 to each side.
    float t0 = along[i] / total, t1 = along[i + 1] / total;
    float w0 = (startWidth + (endWidth - startWidth) * t0) * 0.5f;
    float w1 = (startWidth + (endWidth - startWidth) * t1) * 0.5f;
    Color c0 = Color::lerp(startColor, endColor, t0) * color, c1 = Color::lerp(startColor, endColor, t1) * color;
    int base = static_cast<int>(v.size());
    v.push_back({ctx.toDevice(w[i] + n * w0), c0, {0, 0}});
    v.push_back({ctx.toDevice(w[i] - n * w0), c0, {0, 1}});
    v.push_back({ctx.toDevice(w[i + 1] - n * w1), c1, {1, 1}});
    v.push_back({ctx.toDevice(w[i + 1] + n * w1), c1, {1, 0}});
    idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  if (!v.empty()) ctx.device.drawTriangles(nullptr, v, idx);
}

}  // namespace rl::engine
