/*
 * Draws a textured or flat rectangle, whole or partly filled. draw() skips invisible images, sends
 * whole ones straight to drawQuad() and, for straight bars, shrinks the quad and its uv range
 * together so that the picture is cut, not squeezed. Partial radial fills go to drawRadial(),
 * which builds a triangle fan around the centre.
 */
#include "platform/engine/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/GameObject.h"

namespace rl::engine {

void Image::setFill(float f) { fillAmount = std::clamp(f, 0.0f, 1.0f); }

void Image::draw(const DrawContext& ctx) {
  // fillAmount is public and may be set without setFill(), so it is clamped again here.
  float fill = std::clamp(fillAmount, 0.0f, 1.0f);
  if (color.a <= 0 || (fillMethod != FillMethod::None && fill <= 0)) return;
  Vector2 uv0{flipX ? 1.0f : 0.0f, 0}, uv1{flipX ? 0.0f : 1.0f, 1};
  if (fillMethod == FillMethod::None || fill >= 1) {
    drawQuad(ctx, texture.get(), size, pivot, color, uv0, uv1);
    return;
  }
  if (fillMethod == FillMethod::Radial360) {
    drawRadial(ctx, color);
    return;
  }
  Vector2 sz = size, pv = pivot;
  if (fillMethod == FillMethod::Horizontal) {
    sz.x = size.x * fill;
    bool fromRight = fillOrigin == 1;
    // Shifts the centre so the filled edge stays put: width 4 at fill 0.25 from the left gives
    // width 1 centred at -1.5, covering -2 to -1, with u from 0 to 0.25.
    pv.x = pivot.x + (fromRight ? 1 : -1) * (size.x - sz.x) * 0.5f;
    float ua = fromRight ? 1 - fill : 0, ub = fromRight ? 1 : fill;
    uv0.x = flipX ? 1 - ua : ua;
    uv1.x = flipX ? 1 - ub : ub;
  } else {
    sz.y = size.y * fill;
    bool fromTop = fillOrigin == 1;
    pv.y = pivot.y + (fromTop ? 1 : -1) * (size.y - sz.y) * 0.5f;
    if (fromTop)
      uv1.y = fill;  // v = 0 is the top of the texture
    else
      uv0.y = 1 - fill;
  }
  drawQuad(ctx, texture.get(), sz, pv, color, uv0, uv1);
}

void Image::drawRadial(const DrawContext& ctx, Color tint) const {
  const float hw = size.x * 0.5f, hh = size.y * 0.5f;
  // Angles measured clockwise from the top, in radians.
  const float start = static_cast<float>(fillOrigin % 4) * kPi * 0.5f;
  const float sweep = std::clamp(fillAmount, 0.0f, 1.0f) * 2 * kPi;
  const float dir = fillClockwise ? 1.0f : -1.0f;
  std::vector<float> angles;
  const int steps = 64;
  for (int i = 0; i <= steps; ++i) angles.push_back(sweep * static_cast<float>(i) / steps);
  // The corners must be vertices or the ring's square corners are cut off.
  for (float corner :
       {std::atan2(hw, hh), kPi - std::atan2(hw, hh), kPi + std::atan2(hw, hh), 2 * kPi - std::atan2(hw, hh)}) {
    // Trying each corner a full turn either way finds it for both directions. Clockwise from the
    // right, a square's 45-degree corner lies at -45, but a turn later at 315, inside any larger
    // sweep.
    for (float k : {-2 * kPi, 0.0f, 2 * kPi}) {
      float rel = dir * (corner + k - start);
      if (rel > 0 && rel < sweep) angles.push_back(rel);
    }
  }
  std::sort(angles.begin(), angles.end());
  const GameObject& go = gameObject();
  auto vertexAt = [&](float rel) {
    float a = start + dir * rel;
    float dx = std::sin(a), dy = std::cos(a);
    // Stretches the unit direction to the nearer side of the rectangle; at 45 degrees with half
    // sizes of 1, t is 1.414 and the point is (1, 1). The 1e9 stands in for a side the ray runs
    // parallel to.
    float t =
        std::min(std::abs(dx) > 1e-6f ? hw / std::abs(dx) : 1e9f, std::abs(dy) > 1e-6f ? hh / std::abs(dy) : 1e9f);
    float x = dx * t, y = dy * t;
    Vector2 uv{(x + hw) / size.x, 1 - (y + hh) / size.y};
    if (flipX) uv.x = 1 - uv.x;
    return Vertex{ctx.toDevice(go.transformPoint({x + pivot.x, y + pivot.y, 0})), tint, uv};
  };
  std::vector<Vertex> v;
  std::vector<int> idx;
  v.push_back({ctx.toDevice(go.transformPoint({pivot.x, pivot.y, 0})), tint, {0.5f, 0.5f}});
  for (float a : angles) v.push_back(vertexAt(a));
  // Sorted angles make neighbours in v adjacent on the rim, so each pair forms a triangle with the
  // centre, vertex 0.
  for (int i = 1; i + 1 < static_cast<int>(v.size()); ++i) idx.insert(idx.end(), {0, i, i + 1});
  ctx.device.drawTriangles(texture.get(), v, idx);
}

}  // namespace rl::engine
