#include "table/CameraAdjustSize.h"

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"

namespace rl {

float CameraAdjustSize::halfHeightFor(float width, int screenWidth, int screenHeight) {
  if (screenWidth <= 0 || screenHeight <= 0) return width * 0.5f;  // no screen yet: assume square
  return width * static_cast<float>(screenHeight) / static_cast<float>(screenWidth) * 0.5f;
}

void CameraAdjustSize::start() {
  engine::Engine& e = engine();
  if (engine::Camera* cam = e.mainCamera())
    cam->orthographicSize = halfHeightFor(widthToBeSeen, e.screenWidth(), e.screenHeight());
  e.setQualityLevel(5);
}

}  // namespace rl
