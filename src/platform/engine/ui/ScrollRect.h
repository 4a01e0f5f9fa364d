#pragma once
// A drag-scroll view: a viewport rectangle centred on its object, and a content object that
// a drag anywhere inside the viewport moves (vertically, horizontally or both), kept within
// the content's extent. Drawing of the content is clipped to the viewport.

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"

namespace rl::engine {

class ScrollRect : public Component, public Clipper {
 public:
  Ref<GameObject> content;
  Vector2 viewportSize{4, 4};  // world units
  Vector2 contentSize{4, 4};   // world units; the content's top-left sits at the viewport's top-left at rest
  bool vertical = true;
  bool horizontal = false;
  float deceleration = 0.135f;  // velocity left after one second of free coasting

  // Scroll position: 0 at the top (left), 1 at the bottom (right).
  float normalizedY() const;
  void setNormalizedY(float v);
  void scrollToTop() { setNormalizedY(0); }

  void start() override { scrollToTop(); }
  void update() override;
  bool deviceClip(const DrawContext& ctx, ClipRect& out) const override;

 private:
  bool inside(Vector2 screen) const;
  void clampContent();
  Vector2 restPosition() const;
  bool dragging_ = false;
  Vector2 velocity_;  // world units per second
};

}  // namespace rl::engine
