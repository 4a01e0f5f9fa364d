#pragma once
// Generated cue sticks for the cue catalogue.

#include "platform/engine/Texture.h"

namespace rl::art {

// The cue of catalogue index `index`, lengthPx x thicknessPx pixels. The stick lies along +x:
// the butt (rubber bumper) at the left edge, the tip at the right edge, its axis on the
// middle row; it tapers from the full thickness at the butt to under half of it at the tip,
// clear above and below. From butt to tip: bumper, sleeve, wrap, forearm with inlays,
// joint collar, maple shaft, white ferrule, leather tip with a touch of chalk. Indices 0 to 7
// have hand-picked colours and inlays; any other index gets its own look derived from it.
// The same arguments give the same pixels. Lit from above (the top edge is the bright side).
engine::TexturePtr cueTexture(int index, int lengthPx, int thicknessPx);

// The radius of the stick at x in [0, 1] along its length (0 at the butt), as a fraction of
// half the thickness: where the drawn stick's silhouette lies.
float cueRadiusAt(float x);

}  // namespace rl::art
