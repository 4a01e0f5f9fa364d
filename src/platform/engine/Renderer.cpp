/*
 * Lists renderers with the engine from awake until destruction, and turns an object's flat quad
 * into device-space triangles through the camera.
 */
#include "platform/engine/Renderer.h"

#include <algorithm>

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"

namespace rl::engine {

// Screen y counts up from the bottom and device y down from the top, so y = 100 on a
// 720-pixel-high screen becomes 620.
Vector2 DrawContext::toDevice(Vector3 world) const {
  Vector3 s = camera.worldToScreenPoint(world);
  return {s.x, static_cast<float>(screenHeight) - s.y};
}

Renderer::~Renderer() {
  // Removes nothing for a renderer that never woke, since awake is what adds it to the list.
  auto& v = engine().renderers_;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void Renderer::awake() { engine().renderers_.push_back(this); }

void Renderer::drawQuad(const DrawContext& ctx, const Texture* tex, Vector2 size, Vector2 pivot, Color tint,
                        Vector2 uv0, Vector2 uv1) const {
  const GameObject& go = gameObject();
  // The pivot shifts the quad in local units, before the object's scale applies: width 2 with
  // pivot.x 0.5 spans -0.5 to 1.5.
  float x0 = -size.x * 0.5f + pivot.x, x1 = size.x * 0.5f + pivot.x;
  float y0 = -size.y * 0.5f + pivot.y, y1 = size.y * 0.5f + pivot.y;
  Vector3 corners[4] = {{x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}, {x0, y0, 0}};
  Vector2 uvs[4] = {{uv0.x, uv0.y}, {uv1.x, uv0.y}, {uv1.x, uv1.y}, {uv0.x, uv1.y}};
  // transformPoint's own sum, with the object's world transform walked up the parents once.
  const Vector3 p = go.position(), s = go.lossyScale();
  const Quaternion q = go.rotation();
  std::vector<Vertex> v(4);
  for (int i = 0; i < 4; ++i)
    v[static_cast<size_t>(i)] = {ctx.toDevice(p + q * Vector3::scale(s, corners[i])), tint, uvs[i]};
  ctx.device.drawTriangles(tex, v, {0, 1, 2, 0, 2, 3});
}

}  // namespace rl::engine
