#pragma once
// Frames the table for the screen's shape: at least widthToBeSeen across, and never so close
// that the table's picture runs under the overlay's bars or off the screen.

#include "platform/engine/Component.h"
#include "platform/math/Vector.h"

namespace rl {

class CameraAdjustSize : public engine::Component {
 public:
  float widthToBeSeen = 14.2f;  // world units across the screen, at the least

  // What must stay in view and clear of the overlay, world units. Empty: only the width counts.
  struct Area {
    float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    bool empty() const { return xMax <= xMin || yMax <= yMin; }
  };
  Area keepInView;
  // Bands along the screen's edges that the overlay covers, in the overlay camera's units
  // (overlayHalfHeight of them from the screen's centre to its top).
  struct Bands {
    float left = 0, right = 0, top = 0, bottom = 0;
  };
  Bands overlayBands;
  float overlayHalfHeight = 3.6f;

  struct Framing {
    float halfHeight;  // orthographic size
    Vector2 centre;    // where the camera looks, x and y
  };
  // The framing for a screen; `centre` is kept when there is nothing to keep in view.
  Framing framingFor(int screenWidth, int screenHeight, Vector2 centre) const;

  void start() override;
  // The orthographic half-height that shows widthToBeSeen across a screen of this shape.
  static float halfHeightFor(float widthToBeSeen, int screenWidth, int screenHeight);
};

}  // namespace rl
