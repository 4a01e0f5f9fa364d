/*
 * Draws three square overlays pixel by pixel from distances to the centre, with no image files.
 * Each builder raises px to at least 1, measures from pixel centres, turns distance into alpha and
 * calls touch() once after the last set(). They share no state, so the order of calls does not
 * matter.
 */
#include "table/art/GuideArt.h"

#include <algorithm>
#include <cmath>

#include "table/art/ArtMath.h"

namespace rl::art {

using engine::Texture;
using engine::TexturePtr;

namespace {
// Coverage of the band between two radii, one pixel of antialiasing on each side.
float annulus(float dist, float inner, float outer) {
  return std::clamp(outer - dist + 0.5f, 0.0f, 1.0f) * std::clamp(dist - inner + 0.5f, 0.0f, 1.0f);
}
float centreOf(int px) { return static_cast<float>(px) * 0.5f; }
}  // namespace

TexturePtr ringTexture(int px, float thicknessFraction) {
  px = std::max(px, 1);
  auto t = std::make_shared<Texture>(px, px);
  // The rim sits half a pixel inside the texture so its soft edge fits: at px 64, c is 32 and
  // outer 31.5, and coverage reaches 0 at exactly 32.
  const float c = centreOf(px), outer = c - 0.5f;
  const float inner = outer * (1 - std::clamp(thicknessFraction, 0.0f, 1.0f));
  for (int y = 0; y < px; ++y)
    for (int x = 0; x < px; ++x) {
      float d = std::hypot(static_cast<float>(x) + 0.5f - c, static_cast<float>(y) + 0.5f - c);
      // A full disc skips annulus(), whose inner ramp would halve the alpha of the centre pixel at
      // odd sizes, where d is 0.
      float a = thicknessFraction >= 1 ? std::clamp(outer - d + 0.5f, 0.0f, 1.0f) : annulus(d, inner, outer);
      t->set(x, y, {1, 1, 1, a});
    }
  t->touch();
  return t;
}

TexturePtr wrongBallMarker(int px) {
  px = std::max(px, 1);
  auto t = std::make_shared<Texture>(px, px);
  const float c = centreOf(px), R = c - 0.5f;
  const float line = std::max(1.5f, R * 0.15f), edge = std::max(1.0f, R * 0.06f);
  // The ring is 2 * line wide to match the bar, which reaches line to either side of its axis. The
  // edge width is kept free outside it for the outline.
  const float ringOuter = R - edge, ringInner = ringOuter - 2 * line;
  const Color red = Color::rgb255(232, 36, 40), outline = Color::rgb255(40, 6, 8);
  for (int y = 0; y < px; ++y)
    for (int x = 0; x < px; ++x) {
      float fx = static_cast<float>(x) + 0.5f - c, fy = static_cast<float>(y) + 0.5f - c;
      float d = std::hypot(fx, fy);
      // The bar runs along (1, 1) in texture space, inside the ring.
      float across = std::abs(fx - fy) * 0.70710678f;
      float inside = std::clamp(ringInner + 0.5f - d, 0.0f, 1.0f);
      float bar = std::clamp(line - across + 0.5f, 0.0f, 1.0f) * inside;
      float ring = annulus(d, ringInner, ringOuter);
      float redA = std::max(ring, bar);
      // The outline: the same shapes grown by the edge width.
      float barO =
          std::clamp(line + edge - across + 0.5f, 0.0f, 1.0f) * std::clamp(ringInner + edge + 0.5f - d, 0.0f, 1.0f);
      float outA = std::max(annulus(d, ringInner - edge, R), barO);
      float a = std::max(redA, outA);
      // Red lies over the outline: redA 0.25 under a total of 1 gives a quarter of the way to red.
      // The test on a avoids 0 / 0 in clear pixels.
      Color col = a > 0 ? Color::lerp(outline, red, redA / a) : red;
      t->set(x, y, detail::withAlpha(col, a));
    }
  t->touch();
  return t;
}

TexturePtr ballShadow(int px) {
  px = std::max(px, 1);
  auto t = std::make_shared<Texture>(px, px);
  const float c = centreOf(px);
  for (int y = 0; y < px; ++y)
    for (int x = 0; x < px; ++x) {
      float u = (static_cast<float>(x) + 0.5f - c) / c, v = (static_cast<float>(y) + 0.5f - c) / c;
      float along = (u + v) * 0.70710678f, across = (u - v) * 0.70710678f;
      // Elliptical distance, 1 at the rim. Dividing by 0.72 ends the shadow across the diagonal at
      // sqrt(0.72), about 0.85 of its reach along it.
      float e = std::sqrt(along * along + across * across / 0.72f);
      float a = std::pow(1 - detail::smoothstep(0.25f, 1.0f, e), 1.6f);
      t->set(x, y, {0, 0, 0, a});
    }
  t->touch();
  return t;
}

}  // namespace rl::art
