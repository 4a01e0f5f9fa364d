#pragma once
// Things that draw: the base of sprites, images, texts and lines. Each frame every camera
// draws the active renderers on its layers, by sorting order, then farther z first, then
// creation order.

#include <vector>

#include "platform/engine/Backend.h"
#include "platform/engine/Component.h"
#include "platform/math/Vector.h"

namespace rl::engine {

class Camera;

// One camera's view of the device while it draws.
struct DrawContext {
  RenderDevice& device;
  const Camera& camera;
  int screenHeight;
  float pixelsPerUnit;
  // World point to device pixels (origin top left).
  Vector2 toDevice(Vector3 world) const;
};

class Renderer : public Component {
 public:
  ~Renderer() override;
  int sortingOrder = 0;
  Color color = Color::white();
  virtual void draw(const DrawContext& ctx) = 0;
  // The fill amount in [0, 1] for renderers that have one (images); others ignore it.
  virtual void setFill(float) {}

  void awake() override;

 protected:
  // A quad of the given world-space size centred on the object (offset by pivot), rotated
  // and scaled with it; uv covers [u0,u1]x[v0,v1] with v = 0 at the top of the texture.
  void drawQuad(const DrawContext& ctx, const Texture* tex, Vector2 size, Vector2 pivot, Color tint,
                Vector2 uv0 = {0, 0}, Vector2 uv1 = {1, 1}) const;
};

// A component that limits drawing of its object's descendants to a screen rectangle.
class Clipper {
 public:
  virtual ~Clipper() = default;
  virtual bool deviceClip(const DrawContext& ctx, ClipRect& out) const = 0;
};

}  // namespace rl::engine
