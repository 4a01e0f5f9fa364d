#pragma once
// Keeps the same width of the table in view on every screen shape.

#include "platform/engine/Component.h"

namespace rl {

class CameraAdjustSize : public engine::Component {
 public:
  float widthToBeSeen = 14.2f;  // world units across the screen

  void start() override;
  // The orthographic half-height that shows widthToBeSeen across a screen of this shape.
  static float halfHeightFor(float widthToBeSeen, int screenWidth, int screenHeight);
};

}  // namespace rl
