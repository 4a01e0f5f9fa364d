#pragma once
// Generated pictures of the table: cloth, wooden rails, cushions, pockets, diamond sights.

#include "platform/engine/Texture.h"

namespace rl::art {

// Cloth with a soft vignette and a faint nap, w x h pixels.
engine::TexturePtr cloth(int w, int h, Color base);
// Dark wood with a grain running along x and a highlight along the inner (bottom) edge.
engine::TexturePtr wood(int w, int h);
// A pocket: a deep black opening with a leather-like rim, px x px. The rim starts at
// kPocketRimInner of the picture's half-width.
engine::TexturePtr pocket(int px);
constexpr float kPocketRimInner = 0.78f;
// A pocket's opening alone, px x px: black, its edge (half coverage) at kPocketHoleEdge of the
// picture's half-width. Drawn over the cloth, it shows where a ball drops.
engine::TexturePtr pocketHole(int px);
constexpr float kPocketHoleEdge = 0.98f;
// A small mother-of-pearl diamond, px x px.
engine::TexturePtr diamond(int px);
// A filled disc with soft edges, px x px, in white (tint it).
engine::TexturePtr disc(int px);
// A shaded ball seen from the front (number 0 the cue ball): small icons and the spin face.
engine::TexturePtr ballIcon(int px, int number);
engine::TexturePtr ballFace(int px, int number);
// A round player picture placeholder in a per-player colour.
engine::TexturePtr avatarPlaceholder(int px, int player);
// A gold coin.
engine::TexturePtr coinIcon(int px);
// A pointing hand (ball in hand, and the power bar's hint).
engine::TexturePtr handIcon(int px);
// The fine-aim wheel: a ribbed vertical strip.
engine::TexturePtr aimWheel(int w, int h);

}  // namespace rl::art
