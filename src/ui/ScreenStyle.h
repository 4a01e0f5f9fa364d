#pragma once
// The pieces the end-of-frame screen, the match-up screen and the table's quick chat share on
// top of the menu's kit: painted trophy, laurel, rays, ribbon, speech bubbles and chat icon, a
// player's avatar in its ring, a coin amount on a plate, and a few small motions.

#include <string>

#include "platform/engine/Renderer.h"
#include "ui/MenuKit.h"

namespace rl::scenes::screenstyle {

// Painted once per size; white or gold, so a tint can colour them.
engine::TexturePtr rays(int px);          // soft light rays round a glowing centre, white
engine::TexturePtr laurel(int px);        // two gold branches framing a round picture from below
engine::TexturePtr trophy(int px);        // a gold cup on a dark plinth
engine::TexturePtr ribbon(int w, int h);  // a red banner with folded ends
engine::TexturePtr chatIcon(int px);      // a white speech balloon with three dots
// A plain top-to-bottom gradient, every pixel at its colour's own alpha.
engine::TexturePtr gradient(int w, int h, Color top, Color bottom);
// A dark translucent rounded bubble with a light rim and a tail under its middle.
engine::TexturePtr speechBubble(int w, int h);

// A speech bubble: the "Back" picture and its "Text" label (the bubble's first Text), hidden.
// The text wraps to the bubble's width and keeps to two lines. `tailUp`: it speaks for someone above it.
engine::GameObject* bubble(engine::Scene& s, const std::string& name, engine::GameObject* parent, Vector3 at,
                           Vector2 size, int order, bool tailUp = false);

// A round picture inside a ring: returns the picture; the ring is its sibling named `name`+"Ring".
engine::Image* avatarInRing(engine::Scene& s, const std::string& name, engine::GameObject* parent, Vector3 at,
                            float size, engine::TexturePtr picture, Color ring, int order);

// A dark plate with a coin at its left and an amount; returns the amount's label (named `name`).
engine::Text* coinPlate(engine::Scene& s, const std::string& name, const std::string& coinName,
                        engine::GameObject* parent, Vector3 at, Vector2 size, float textSize, int order);

// Keeps its label's text within a width: a long text gets a smaller type, down from `fontSize`.
class FitWidth : public engine::Component {
 public:
  float width = 3, fontSize = 0.3f;
  void update() override;

 private:
  std::string fitted_;
};

// Turns its object about z at a steady rate (degrees per second).
class Spin : public engine::Component {
 public:
  float degreesPerSecond = 12;
  void update() override;

 private:
  float angle_ = 0;
};

// Grows its object from small to a touch over full size and back, on each showing: 0.35 s.
class PopOut : public engine::Component {
 public:
  void onEnable() override;
  void update() override;

 private:
  static constexpr float kSeconds = 0.35f;
  float t_ = kSeconds;
};

// Limits drawing of its object's descendants to a rectangle centred on the object.
class ClipWindow : public engine::Component, public engine::Clipper {
 public:
  Vector2 size{2, 2};  // world units
  bool deviceClip(const engine::DrawContext& ctx, engine::ClipRect& out) const override;
};

}  // namespace rl::scenes::screenstyle
