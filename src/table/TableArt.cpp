/*
 * Computes the pictures for the cloth, rails, pockets, balls, icons and aim wheel pixel by pixel,
 * using only arithmetic. The painting functions work in coordinates relative to the picture's
 * size, so shapes scale with it, and they soften edges through alpha. The plainly named functions
 * at the end put a painter behind the texture cache, under a key built from the picture's name and
 * its arguments. Nothing here depends on time or a random source, so equal arguments give equal
 * pixels, which is what makes caching by key valid.
 */
#include "table/TableArt.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <cstdint>
#include "platform/engine/TextureCache.h"
#include "table/art/BallRenderer.h"

namespace rl::art {

namespace {
std::string keyOf(int v) { return std::to_string(v); }
// The components are written with six decimals, so two colours that differ by less than that share
// a key.
std::string keyOf(Color c) {
  return std::to_string(c.r) + ":" + std::to_string(c.g) + ":" + std::to_string(c.b) + ":" + std::to_string(c.a);
}
}  // namespace

namespace {
// A small deterministic hash noise in [0, 1), so the art is the same on every run.
float noise(int x, int y, uint32_t seed) {
  // Unsigned arithmetic wraps by definition, so large products and negative coordinates are still
  // well defined.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  // The low 24 bits over 2^24 fit a float exactly; the largest result is 16777215/16777216, so 1
  // is never reached.
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFFFF) / 16777216.0f;
}
// Eases from 0 at e0 to 1 at e1 with flat ends; halfway gives 0.5. e0 and e1 must differ, or the
// division breaks down.
float smooth(float e0, float e1, float x) {
  float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}
// Alpha is left alone so shading never changes coverage. Nothing is clamped: a k above 1 can push
// a channel past 1.
Color scaled(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
}  // namespace

engine::TexturePtr clothPainted(int w, int h, Color base) {
  auto t = std::make_shared<engine::Texture>(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float dx = (static_cast<float>(x) / w - 0.5f) * 2, dy = (static_cast<float>(y) / h - 0.5f) * 2;
      float r = std::sqrt(dx * dx * 0.8f + dy * dy * 0.8f);
      // Brightness is 1.08 in the middle, about 0.90 at the middle of a side (r = 0.89) and 0.80
      // in the corners, where r = 1.26 is past the end of the ramp.
      float light = 1.08f - 0.28f * smooth(0.35f, 1.25f, r);
      float nap = 0.97f + 0.06f * noise(x, y, 7);
      t->set(x, y, scaled(base, light * nap));
    }
  t->touch();
  return t;
}

engine::TexturePtr woodPainted(int w, int h) {
  auto t = std::make_shared<engine::Texture>(w, h);
  const Color dark = Color::rgb255(74, 38, 18), light = Color::rgb255(122, 66, 32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float fy = static_cast<float>(y) / h;
      // 38 radians over the height give about six dark and light bands. The inner sine bends them
      // slowly along x, and the integer divisions make the noise constant over blocks 9 wide and 2
      // high, which reads as streaks along the grain.
      float grain = 0.5f + 0.5f * std::sin(fy * 38.0f + std::sin(static_cast<float>(x) * 0.013f) * 2.5f +
                                           noise(x / 9, y / 2, 3) * 0.8f);
      Color c = Color::lerp(dark, light, 0.35f + 0.4f * grain);
      float edge = smooth(0.8f, 1.0f, fy);  // inner edge highlight
      c = Color::lerp(c, Color::rgb255(190, 120, 70), edge * 0.45f);
      t->set(x, y, scaled(c, 0.94f + 0.08f * noise(x, y, 11)));
    }
  t->touch();
  return t;
}

engine::TexturePtr pocketPainted(int px) {
  auto t = std::make_shared<engine::Texture>(px, px);
  // The centre lies between pixels when px is even (31.5 for 64), which keeps the picture
  // symmetrical.
  float c = (px - 1) * 0.5f;
  for (int y = 0; y < px; ++y)
    for (int x = 0; x < px; ++x) {
      float r = std::hypot(x - c, y - c) / (px * 0.5f);
      if (r > 1) {
        t->set(x, y, Color::clear());
        continue;
      }
      float alpha = 1 - smooth(0.94f, 1.0f, r);
      Color rim = Color::rgb255(58, 36, 22);
      Color hole = scaled(Color::rgb255(10, 10, 10), 0.4f + 0.6f * r);
      // The rim's speckle fades outwards: at r = 0.78 the factor ranges from 0.8 to about 1.15,
      // and at r = 1 it is 0.8 flat.
      Color col = r > kPocketRimInner ? scaled(rim, 0.8f + 0.4f * noise(x, y, 5) * (1 - r) * 4) : hole;
      col.a = alpha;
      t->set(x, y, col);
    }
  t->touch();
  return t;
}

engine::TexturePtr pocketHolePainted(int px) {
  auto t = std::make_shared<engine::Texture>(px, px);
  float c = (px - 1) * 0.5f;
  // Coverage falls from 1 to 0 over an edge band centred on kPocketHoleEdge.
  const float band = 1 - kPocketHoleEdge;
  for (int y = 0; y < px; ++y)
    for (int x = 0; x < px; ++x) {
      float r = std::hypot(x - c, y - c) / (px * 0.5f);
      // Corner pixels are not skipped here, so r can reach about 1.4; the cap stops the brightness
      // at full while alpha is already 0.
      Color col = scaled(Color::rgb255(10, 10, 10), 0.4f + 0.6f * std::min(r, 1.0f));
      // With the edge at 0.98 the fade runs from 0.96 to 1.0, so it finishes just where the circle
      // touches the picture's sides.
      col.a = 1 - smooth(kPocketHoleEdge - band, kPocketHoleEdge + band, r);
      t->set(x, y, col);
    }
  t->touch();
  return t;
}

engine::TexturePtr diamondPainted(int px) {
  auto t = std::make_shared<engine::Texture>(px, px);
  float c = (px - 1) * 0.5f;
  for (int y = 0; y < px; ++y)
    for (int x = 0; x < px; ++x) {
      // Weighting y by 1.6 flattens the diamond: it spans the full width but only 1/1.6, about
      // 0.63, of the height.
      float d = (std::abs(x - c) + std::abs(y - c) * 1.6f) / (px * 0.5f);
      Color col = Color::rgb255(236, 228, 210);
      col.a = 1 - smooth(0.8f, 1.0f, d);
      t->set(x, y, col);
    }
  t->touch();
  return t;
}

engine::TexturePtr discPainted(int px) {
  auto t = std::make_shared<engine::Texture>(px, px);
  float c = (px - 1) * 0.5f;
  for (int y = 0; y < px; ++y)
    for (int x = 0; x < px; ++x) {
      float r = std::hypot(x - c, y - c) / (px * 0.5f);
      t->set(x, y, {1, 1, 1, 1 - smooth(0.92f, 1.0f, r)});
    }
  t->touch();
  return t;
}

}  // namespace rl::art

namespace rl::art {

engine::TexturePtr ballFacePainted(int px, int number) {
  auto t = std::make_shared<engine::Texture>(px, px);
  const float c = (px - 1) * 0.5f, r = px * 0.5f;
  const Color base = ballColor(number);
  const bool stripe = number >= 9;
  for (int y = 0; y < px; ++y)
    for (int x = 0; x < px; ++x) {
      float nx = (x - c) / r, ny = (y - c) / r;
      float d2 = nx * nx + ny * ny;
      // Besides clearing the corners, this keeps the square root below from getting a negative
      // number.
      if (d2 > 1) {
        t->set(x, y, Color::clear());
        continue;
      }
      float nz = std::sqrt(1 - d2);
      // Stripes keep their colour in a horizontal band through the middle, with caps in the cue
      // ball's colour above and below.
      Color col = stripe && std::abs(ny) > 0.45f ? ballColor(0) : base;
      // The limit is a squared radius, so the disc reaches about 0.37 of the ball's radius. No
      // numeral is drawn, and the cue ball has no disc.
      if (number > 0 && nx * nx + ny * ny < 0.14f) col = ballColor(0);  // the number's white disc
      // Light from the upper left, a darker rim.
      float light = 0.55f + 0.45f * std::max(0.0f, -0.45f * nx - 0.55f * ny + 0.7f * nz);
      col = scaled(col, light);
      // The power of 40 keeps the gloss small: it drops to half about 11 degrees from its centre.
      // It is blended in after the shading, so the shading does not dim it.
      float highlight = std::pow(std::max(0.0f, -0.4f * nx - 0.5f * ny + 0.77f * nz), 40.0f);
      col = Color::lerp(col, Color::white(), highlight * 0.8f);
      col.a = 1 - smooth(0.94f, 1.0f, std::sqrt(d2));
      t->set(x, y, col);
    }
  t->touch();
  return t;
}

// Same pixels as the ball face, but cached under its own name, so the two are separate entries.
engine::TexturePtr ballIconPainted(int px, int number) { return ballFacePainted(px, number); }

engine::TexturePtr avatarPlaceholderPainted(int px, int player) {
  auto t = std::make_shared<engine::Texture>(px, px);
  const float c = (px - 1) * 0.5f;
  const Color tint = player == 1 ? Color::rgb255(70, 140, 230) : Color::rgb255(230, 110, 70);
  for (int y = 0; y < px; ++y)
    for (int x = 0; x < px; ++x) {
      float fx = (x - c) / (px * 0.5f), fy = (y - c) / (px * 0.5f);
      float r = std::sqrt(fx * fx + fy * fy);
      Color col = Color::lerp(tint, scaled(tint, 0.55f), (fy + 1) * 0.5f);
      // A simple head-and-shoulders silhouette.
      float head = std::hypot(fx, fy + 0.25f);
      bool body = fy > 0.35f && std::abs(fx) < 0.75f - (fy - 0.35f) * -0.2f;
      // The head spans fy from -0.57 to 0.07. The shoulders are the top of a circle centred just
      // below the picture, cut flat at 0.35, which leaves a gap for the neck.
      if (head < 0.32f || (body && std::hypot(fx, fy - 1.05f) < 0.78f)) col = Color::lerp(col, Color::white(), 0.75f);
      col.a = 1 - smooth(0.94f, 1.0f, r);
      t->set(x, y, col);
    }
  t->touch();
  return t;
}

engine::TexturePtr coinIconPainted(int px) {
  auto t = std::make_shared<engine::Texture>(px, px);
  const float c = (px - 1) * 0.5f;
  for (int y = 0; y < px; ++y)
    for (int x = 0; x < px; ++x) {
      float fx = (x - c) / (px * 0.5f), fy = (y - c) / (px * 0.5f);
      float r = std::sqrt(fx * fx + fy * fy);
      Color col = Color::lerp(Color::rgb255(255, 226, 110), Color::rgb255(210, 140, 20), (fy + 1) * 0.5f);
      if (r > 0.72f && r < 0.8f) col = scaled(col, 0.8f);  // the rim
      col.a = 1 - smooth(0.93f, 1.0f, r);
      t->set(x, y, col);
    }
  t->touch();
  return t;
}

engine::TexturePtr handIconPainted(int px) {
  auto t = std::make_shared<engine::Texture>(px, px);
  for (int y = 0; y < px; ++y)
    for (int x = 0; x < px; ++x) {
      float fx = static_cast<float>(x) / px, fy = static_cast<float>(y) / px;
      // A palm with a raised index finger, drawn from rounded boxes.
      auto box = [&](float x0, float y0, float x1, float y1, float rr) {
        // Distance to a rounded box: negative inside, 0 on the outline, positive outside. Away
        // from the corners and edges it stays at -rr, so it is not a true depth.
        float qx = std::max({x0 + rr - fx, fx - (x1 - rr), 0.0f});
        float qy = std::max({y0 + rr - fy, fy - (y1 - rr), 0.0f});
        return std::hypot(qx, qy) - rr;
      };
      // The smallest distance joins finger, palm and thumb into one shape without inner seams.
      float d = std::min({box(0.38f, 0.05f, 0.56f, 0.6f, 0.09f), box(0.25f, 0.42f, 0.82f, 0.95f, 0.14f),
                          box(0.14f, 0.5f, 0.34f, 0.78f, 0.09f)});
      float edge = std::clamp(0.5f - d * px, 0.0f, 1.0f);
      // The light fill starts 0.035 further in, leaving a dark border of about 2 pixels at px =
      // 64. Each box's corner radius must stay above 0.035, or that box would get no fill.
      float outline = std::clamp(0.5f - (d + 0.035f) * px, 0.0f, 1.0f);
      Color col = Color::lerp(Color::rgb255(40, 30, 20), Color::rgb255(255, 236, 210), outline);
      col.a = edge;
      t->set(x, y, col);
    }
  t->touch();
  return t;
}

engine::TexturePtr aimWheelPainted(int w, int h) {
  auto t = std::make_shared<engine::Texture>(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float fx = (static_cast<float>(x) / w - 0.5f) * 2;
      float shade = 0.45f + 0.4f * std::sqrt(std::max(0.0f, 1 - fx * fx));  // a cylinder seen side-on
      // Integer division gives ribs 6 pixels high, dark first, repeating every 12 rows whatever
      // the picture's height.
      float rib = (y / 6) % 2 ? 1.0f : 0.82f;
      Color col = scaled(Color::rgb255(150, 150, 160), shade * rib);
      col.a = 1 - smooth(0.9f, 1.0f, std::abs(fx));
      t->set(x, y, col);
    }
  t->touch();
  return t;
}

// The key has to carry every argument that affects the pixels; a parameter added to a painter must
// be added to its key too.
engine::TexturePtr cloth(int w, int h, Color base) {
  return engine::cachedTexture("cloth," + keyOf(w) + "," + keyOf(h) + "," + keyOf(base),
                               [&] { return clothPainted(w, h, base); });
}

engine::TexturePtr wood(int w, int h) {
  return engine::cachedTexture("wood," + keyOf(w) + "," + keyOf(h), [&] { return woodPainted(w, h); });
}

engine::TexturePtr pocket(int px) {
  return engine::cachedTexture("pocket," + keyOf(px), [&] { return pocketPainted(px); });
}

// The name in front keeps this apart from pocket, which takes the same single argument.
engine::TexturePtr pocketHole(int px) {
  return engine::cachedTexture("pocketHole," + keyOf(px), [&] { return pocketHolePainted(px); });
}

engine::TexturePtr diamond(int px) {
  return engine::cachedTexture("diamond," + keyOf(px), [&] { return diamondPainted(px); });
}

engine::TexturePtr disc(int px) {
  return engine::cachedTexture("disc," + keyOf(px), [&] { return discPainted(px); });
}

engine::TexturePtr ballFace(int px, int number) {
  return engine::cachedTexture("ballFace," + keyOf(px) + "," + keyOf(number),
                               [&] { return ballFacePainted(px, number); });
}

engine::TexturePtr ballIcon(int px, int number) {
  return engine::cachedTexture("ballIcon," + keyOf(px) + "," + keyOf(number),
                               [&] { return ballIconPainted(px, number); });
}

engine::TexturePtr avatarPlaceholder(int px, int player) {
  return engine::cachedTexture("avatarPlaceholder," + keyOf(px) + "," + keyOf(player),
                               [&] { return avatarPlaceholderPainted(px, player); });
}

engine::TexturePtr coinIcon(int px) {
  return engine::cachedTexture("coinIcon," + keyOf(px), [&] { return coinIconPainted(px); });
}

engine::TexturePtr handIcon(int px) {
  return engine::cachedTexture("handIcon," + keyOf(px), [&] { return handIconPainted(px); });
}

engine::TexturePtr aimWheel(int w, int h) {
  return engine::cachedTexture("aimWheel," + keyOf(w) + "," + keyOf(h), [&] { return aimWheelPainted(w, h); });
}

}  // namespace rl::art
