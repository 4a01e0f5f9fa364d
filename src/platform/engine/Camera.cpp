/*
 * Converts between world units and screen pixels for an orthographic camera whose view is centred
 * on its object's position, inside a viewport given as fractions of the screen. The screen size is
 * read from the engine at each call, so results follow a resize. The camera joins the engine's
 * camera list in awake and leaves it in its destructor, and that list is what picking and drawing
 * walk.
 */
#include "platform/engine/Camera.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace rl::engine {

float Camera::viewportPixelsW() const { return viewport.w * static_cast<float>(engine().screenWidth()); }
float Camera::viewportPixelsH() const { return viewport.h * static_cast<float>(engine().screenHeight()); }

float Camera::pixelsPerUnit() const {
  float h = viewportPixelsH();
  // A size of 5 in a viewport 720 pixels high gives 720 / 10 = 72. A size of zero or less falls
  // back to 1 instead of dividing by it.
  return orthographicSize > 0 ? h / (2 * orthographicSize) : 1;
}

float Camera::aspect() const {
  float h = viewportPixelsH();
  return h > 0 ? viewportPixelsW() / h : 1;
}

Vector3 Camera::worldToScreenPoint(Vector3 world) const {
  Vector3 c = gameObject().position();
  float ppu = pixelsPerUnit();
  float cx = viewport.x * engine().screenWidth() + viewportPixelsW() * 0.5f;
  float cy = viewport.y * engine().screenHeight() + viewportPixelsH() * 0.5f;
  return {cx + (world.x - c.x) * ppu, cy + (world.y - c.y) * ppu, world.z - c.z};
}

Vector3 Camera::screenToWorldPoint(Vector3 screen) const {
  Vector3 c = gameObject().position();
  float ppu = pixelsPerUnit();
  float cx = viewport.x * engine().screenWidth() + viewportPixelsW() * 0.5f;
  float cy = viewport.y * engine().screenHeight() + viewportPixelsH() * 0.5f;
  return {c.x + (screen.x - cx) / ppu, c.y + (screen.y - cy) / ppu, c.z + screen.z};
}

bool Camera::containsScreenPoint(Vector2 s) const {
  float x0 = viewport.x * engine().screenWidth(), y0 = viewport.y * engine().screenHeight();
  return s.x >= x0 && s.y >= y0 && s.x <= x0 + viewportPixelsW() && s.y <= y0 + viewportPixelsH();
}

void Camera::awake() { engine().cameras_.push_back(this); }

Camera::~Camera() {
  auto& v = engine().cameras_;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

}  // namespace rl::engine
