#pragma once
// Orthographic cameras looking along +z. Several may draw one frame (the table and an
// overlay), in order of depth; each draws the layers in its culling mask.

#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/math/Vector.h"

namespace rl::engine {

class Camera : public Component {
 public:
  float orthographicSize = 5;  // half the visible height, world units
  float depth = 0;             // higher depths draw later, on top, and take touches first
  uint32_t cullingMask = ~0u;  // bit n: layer n is drawn
  bool clearBackground = false;
  Color backgroundColor = Color::black();
  struct Viewport {
    float x = 0, y = 0, w = 1, h = 1;
  } viewport;  // fractions of the screen

  // Screen points are pixels with the origin at the bottom left; a screen z is the distance
  // in front of the camera.
  Vector3 worldToScreenPoint(Vector3 world) const;
  Vector3 screenToWorldPoint(Vector3 screen) const;
  // Pixels per world unit at the current screen size.
  float pixelsPerUnit() const;
  float aspect() const;
  bool containsScreenPoint(Vector2 screen) const;
  bool drawsLayer(int layer) const { return layer >= 0 && layer < 32 && (cullingMask >> layer) & 1u; }

  ~Camera() override;
  void awake() override;

 private:
  float viewportPixelsW() const;
  float viewportPixelsH() const;
};

}  // namespace rl::engine
