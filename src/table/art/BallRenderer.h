#pragma once
// Pool balls drawn as shaded spheres whose face turns with their object's rotation, and the
// soft shadows beneath them.

#include <memory>
#include <vector>

#include "platform/engine/Renderer.h"
#include "platform/engine/Texture.h"

namespace rl::art {

namespace detail {
// A number's glyph coverage, with coarser copies for small balls.
struct NumberGlyph {
  std::vector<std::vector<float>> levels;  // level 0 at full size, then halved
  std::vector<int> widths, heights;
  float inkX0 = 0, inkY0 = 0, inkX1 = 0, inkY1 = 0;  // level-0 pixels holding ink
  bool empty() const { return levels.empty() || inkX1 <= inkX0; }
};
struct BallLight;
}  // namespace detail

// The colour of ball n: 1 to 8 the solids, 9 to 15 the same colours for the stripes' band,
// 0 (the cue ball) white.
Color ballColor(int number);

// A ball centred on its object. The face is fixed to the ball (world = rotation * local):
// for stripes the band is the belt where local y is near 0 (white caps toward local +-y),
// the number discs sit at local +-z (so an unrotated ball shows its number upright to the
// camera), and the cue ball carries small red dots at local +-x, +-y and +-z. The light
// stays up-left in screen space whatever the rotation. The quad is always screen-aligned:
// the object's rotation turns the face only; the colour tints the whole ball. The picture
// is repainted only when the rotation, the size on screen or the number changes.
class BallRenderer : public engine::Renderer {
 public:
  int number = 0;        // 0: the cue ball; 1 to 15
  float radius = 0.19f;  // world units, before the object's scale

  void draw(const engine::DrawContext& ctx) override;

  // The picture last drawn, null before the first draw. Its sphere fills the middle, one
  // pixel of clear margin around it.
  const engine::Texture* texture() const { return tex_.get(); }

  // Smallest and largest ball diameter in texture pixels; beyond them the quad is scaled.
  static constexpr float kMinDiameterPx = 8, kMaxDiameterPx = 256;

 private:
  void paint(float diameterPx, Quaternion rotation);

  engine::TexturePtr tex_;
  std::shared_ptr<const detail::BallLight> light_;
  detail::NumberGlyph glyph_;
  int glyphNumber_ = -1;
  int paintedNumber_ = -1;
  float paintedDiameter_ = 0;
  Quaternion paintedRotation_;
};

// A soft shadow for a ball, cast down-right away from the light. Put it on the ball's object
// beside its BallRenderer: it follows the position, ignores the rotation and draws below
// every ball (sorting order -5 by default).
class BallShadowRenderer : public engine::Renderer {
 public:
  BallShadowRenderer() { sortingOrder = -5; }
  float radius = 0.19f;           // the ball's radius, world units, before the object's scale
  Vector2 offset{0.05f, -0.07f};  // of the shadow's centre from the ball's, world units
  float strength = 0.7f;          // opacity at the shadow's core

  void draw(const engine::DrawContext& ctx) override;
};

}  // namespace rl::art
