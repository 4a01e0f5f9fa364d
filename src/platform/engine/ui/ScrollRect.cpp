/*
 * Moves a content object under a fixed viewport by changing its local position. While a drag
 * lasts, update follows the pointer and records a velocity; after release it coasts on that
 * velocity as it decays. Every update with content ends in clampContent, which keeps the position
 * in range and stops motion at the edges.
 */
#include "platform/engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"

namespace rl::engine {

// Positions are centres, so half sizes are compared. A viewport 4 high with content 10 high rests
// at y = 2 - 5 = -3, and the range of 6 lets it scroll up to y = 3.
Vector2 ScrollRect::restPosition() const {
  // Content's local position when its top-left meets the viewport's top-left.
  return {-viewportSize.x * 0.5f + contentSize.x * 0.5f, viewportSize.y * 0.5f - contentSize.y * 0.5f};
}

float ScrollRect::normalizedY() const {
  GameObject* c = content.get();
  float range = contentSize.y - viewportSize.y;
  // Content that fits the viewport has nothing to scroll and reports 0, which also avoids dividing
  // by zero.
  if (!c || range <= 0) return 0;
  return std::clamp((c->localPosition.y - restPosition().y) / range, 0.0f, 1.0f);
}

void ScrollRect::setNormalizedY(float v) {
  GameObject* c = content.get();
  if (!c) return;
  float range = std::max(0.0f, contentSize.y - viewportSize.y);
  c->localPosition.y = restPosition().y + std::clamp(v, 0.0f, 1.0f) * range;
  // Drops any leftover fling, which would otherwise carry the content away from the position just
  // set.
  velocity_ = {};
}

bool ScrollRect::inside(Vector2 screen) const {
  Camera* cam = engine().cameraForLayer(gameObject().layer);
  if (!cam) return false;
  Vector3 w = cam->screenToWorldPoint({screen.x, screen.y, 0});
  Vector3 local = gameObject().inverseTransformPoint({w.x, w.y, gameObject().position().z});
  return std::abs(local.x) <= viewportSize.x * 0.5f && std::abs(local.y) <= viewportSize.y * 0.5f;
}

void ScrollRect::clampContent() {
  GameObject* c = content.get();
  if (!c) return;
  Vector2 rest = restPosition();
  float rangeY = std::max(0.0f, contentSize.y - viewportSize.y);
  float rangeX = std::max(0.0f, contentSize.x - viewportSize.x);
  float y = std::clamp(c->localPosition.y, rest.y, rest.y + rangeY);
  // Scrolling down raises the content above its rest y, but scrolling right moves it left of its
  // rest x, so the two ranges extend in opposite directions.
  float x = std::clamp(c->localPosition.x, rest.x - rangeX, rest.x);
  if (y != c->localPosition.y) velocity_.y = 0;
  if (x != c->localPosition.x) velocity_.x = 0;
  c->localPosition.y = y;
  c->localPosition.x = x;
}

void ScrollRect::update() {
  GameObject* c = content.get();
  if (!c) return;
  Input& in = engine().input();
  Camera* cam = engine().cameraForLayer(gameObject().layer);
  float ppu = cam ? cam->pixelsPerUnit() : 1;
  float dt = static_cast<float>(engine().deltaTime());
  // Decided only on the frame of the press: a drag begun inside continues outside, and one begun
  // outside never takes hold.
  if (in.pointerDown()) dragging_ = inside(in.pointerPosition());
  if (dragging_ && in.pointerHeld()) {
    Vector2 d = in.pointerDelta() / ppu;
    Vector2 move{horizontal ? d.x : 0, vertical ? d.y : 0};
    c->localPosition.x += move.x;
    c->localPosition.y += move.y;
    // The frame of the release brings no movement of its own: the fling keeps the last speed.
    const bool stillRelease = in.pointerUp() && move.sqrMagnitude() == 0;
    if (dt > 0 && !stillRelease) velocity_ = move / dt;
  } else {
    dragging_ = false;
    if (dt > 0 && velocity_.sqrMagnitude() > 1e-4f) {
      // Raising to the power of dt makes the decay independent of frame rate: two steps of half a
      // second each keep about 0.367 of the speed, together 0.135.
      velocity_ = velocity_ * std::pow(deceleration, dt);
      c->localPosition.x += velocity_.x * dt;
      c->localPosition.y += velocity_.y * dt;
    }
  }
  clampContent();
}

bool ScrollRect::deviceClip(const DrawContext& ctx, ClipRect& out) const {
  const GameObject& go = gameObject();
  Vector2 a = ctx.toDevice(go.transformPoint({-viewportSize.x * 0.5f, viewportSize.y * 0.5f, 0}));
  Vector2 b = ctx.toDevice(go.transformPoint({viewportSize.x * 0.5f, -viewportSize.y * 0.5f, 0}));
  // The minimum and the absolute differences give a valid rectangle whichever way the device axes
  // run.
  out.x = static_cast<int>(std::floor(std::min(a.x, b.x)));
  out.y = static_cast<int>(std::floor(std::min(a.y, b.y)));
  out.w = static_cast<int>(std::ceil(std::abs(b.x - a.x)));
  out.h = static_cast<int>(std::ceil(std::abs(b.y - a.y)));
  return true;
}

}  // namespace rl::engine
