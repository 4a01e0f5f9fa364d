#pragma once
// Generated pictures for the aiming guide and the balls' shadows. All are square, px x px,
// with antialiased edges and clear outside.

#include "platform/engine/Texture.h"

namespace rl::art {

// The ghost-ball outline: a white ring touching the texture's edges, as thick as
// thicknessFraction of its outer radius (clamped to (0, 1]; 1 is a full disc).
engine::TexturePtr ringTexture(int px, float thicknessFraction);

// The wrong-ball marker: a red circle crossed by a bar from top left to bottom right, with a
// thin dark outline so it reads on cloth and on balls.
engine::TexturePtr wrongBallMarker(int px);

// A ball's soft shadow: a black ellipse fading out from its core, longer along the diagonal
// from top left to bottom right (the light comes from up-left). Alpha carries the darkness.
engine::TexturePtr ballShadow(int px);

}  // namespace rl::art
