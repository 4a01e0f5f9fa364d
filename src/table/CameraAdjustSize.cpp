#include "table/CameraAdjustSize.h"

#include <algorithm>

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"

namespace rl {

float CameraAdjustSize::halfHeightFor(float width, int screenWidth, int screenHeight) {
  if (screenWidth <= 0 || screenHeight <= 0) return width * 0.5f;  // no screen yet: assume square
  return width * static_cast<float>(screenHeight) / static_cast<float>(screenWidth) * 0.5f;
}

CameraAdjustSize::Framing CameraAdjustSize::framingFor(int screenWidth, int screenHeight, Vector2 centre) const {
  float half = halfHeightFor(widthToBeSeen, screenWidth, screenHeight);
  if (keepInView.empty() || screenWidth <= 0 || screenHeight <= 0 || overlayHalfHeight <= 0) return {half, centre};
  const float aspect = static_cast<float>(screenWidth) / static_cast<float>(screenHeight);
  const Bands& b = overlayBands;
  // Overlay units left for the table across and up, between the overlay's bands.
  const float freeAcross = 2 * overlayHalfHeight * aspect - b.left - b.right;
  const float freeUp = 2 * overlayHalfHeight - b.top - b.bottom;
  const float w = keepInView.xMax - keepInView.xMin, h = keepInView.yMax - keepInView.yMin;
  // A world unit per overlay unit of s gives a half-height of s x overlayHalfHeight.
  float s = half / overlayHalfHeight;
  if (freeAcross > 0) s = std::max(s, w / freeAcross);
  if (freeUp > 0) s = std::max(s, h / freeUp);
  // The area sits in the middle of the free part of the screen.
  const Vector2 middle{(keepInView.xMin + keepInView.xMax) * 0.5f, (keepInView.yMin + keepInView.yMax) * 0.5f};
  return {s * overlayHalfHeight, {middle.x - (b.left - b.right) * s * 0.5f, middle.y + (b.top - b.bottom) * s * 0.5f}};
}

void CameraAdjustSize::start() {
  engine::Engine& e = engine();
  if (engine::Camera* cam = e.mainCamera()) {
    engine::GameObject& g = cam->gameObject();
    Vector3 at = g.position();
    Framing f = framingFor(e.screenWidth(), e.screenHeight(), {at.x, at.y});
    cam->orthographicSize = f.halfHeight;
    g.setPosition({f.centre.x, f.centre.y, at.z});
  }
  e.setQualityLevel(5);
}

}  // namespace rl
