#pragma once
// Sprites and UI images: a textured or flat quad of a size in world units, tinted by its
// colour, optionally filled only in part (bars, and the radial clock rings).

#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Texture.h"

namespace rl::engine {

class Image : public Renderer {
 public:
  enum class FillMethod { None, Horizontal, Vertical, Radial360 };

  TexturePtr texture;  // null: flat colour
  Vector2 size{1, 1};  // world units, before the object's scale
  Vector2 pivot;       // offset of the quad's centre from the object's position
  bool flipX = false;
  FillMethod fillMethod = FillMethod::None;
  float fillAmount = 1;       // [0, 1]
  bool fillClockwise = true;  // radial only
  // Horizontal: 0 fills from the left, 1 from the right. Vertical: 0 from the bottom, 1 from
  // the top. Radial: the start is 0 top, 1 right, 2 bottom, 3 left.
  int fillOrigin = 0;

  void draw(const DrawContext& ctx) override;
  void setFill(float f) override;
  // The image's rectangle as a hit area on its object (buttons use it when none is set).
  HitArea asHitArea() const { return HitArea::rect(size.x, size.y, pivot); }

 private:
  void drawRadial(const DrawContext& ctx, Color tint) const;
};

using SpriteRenderer = Image;

}  // namespace rl::engine
