/*
 * Paints the decorative pictures of the screens in code and assembles them into bubbles, avatars
 * and coin plates. Most painters give paint a function from a point in the unit square to a
 * colour; it samples that function into a texture, which is cached under a name and its pixel
 * size. The shapes are layered by the order of the tests inside each function. The components at
 * the end work on their own object frame by frame, fitting text, spinning, popping out or
 * supplying a clip rectangle.
 */
#include "ui/ScreenStyle.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "accounts/AccountRules.h"
#include "platform/engine/Engine.h"
#include "platform/engine/TextureCache.h"
#include "table/TableArt.h"
#include "table/art/ArtMath.h"

namespace rl::scenes::screenstyle {

using namespace rl::engine;
using art::detail::smoothstep;

namespace {

constexpr float kPi = 3.14159265f;

// Paints w x h pixels from a shader over [0,1]^2 (y down), four samples a pixel for soft edges.
TexturePtr paint(int w, int h, const std::function<Color(float, float)>& shade) {
  // Colours are summed weighted by alpha and divided by the summed alpha, so clear samples don't
  // darken an edge. With two opaque red samples and two clear ones, r is 2 / 2 = 1 and alpha 2 / 4
  // = 0.5: still pure red, at half strength.
  auto t = std::make_shared<Texture>(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int k = 0; k < 4; ++k) {
        // The two bits of k choose the quarter points: k = 0 to 3 gives offsets (0.25, 0.25),
        // (0.75, 0.25), (0.25, 0.75) and (0.75, 0.75) within the pixel.
        const Color c = shade((x + 0.25f + 0.5f * (k & 1)) / w, (y + 0.25f + 0.5f * (k >> 1)) / h);
        r += c.r * c.a;
        g += c.g * c.a;
        b += c.b * c.a;
        a += c.a;
      }
      t->set(x, y, a > 0 ? Color{r / a, g / a, b / a, a / 4} : Color::clear());
    }
  t->touch();
  return t;
}

// Distance outside a rounded box centred at (cx, cy) with half sizes (hx, hy) and corner radius r.
float roundedBox(float x, float y, float cx, float cy, float hx, float hy, float r) {
  // Negative inside, zero on the outline. Both terms are clamped at 0, so the depth bottoms out at
  // -r in the middle, and a border test such as body > -0.035 works only while it is thinner than
  // r. The radius must not exceed either half size.
  const float qx = std::max(std::abs(x - cx) - (hx - r), 0.0f), qy = std::max(std::abs(y - cy) - (hy - r), 0.0f);
  return std::hypot(qx, qy) - r;
}

const Color kGoldLight = Color::rgb255(255, 230, 140), kGoldDeep = Color::rgb255(196, 132, 28);

// Shades a part as if it were a round metal bar. Callers map the part's own width to 0..1; values
// beyond that are clamped, so rough mappings are fine.
Color gold(float across) {  // across: 0 at the lit left edge, 1 at the shaded right
  Color c = Color::lerp(kGoldLight, kGoldDeep, std::clamp(across, 0.0f, 1.0f));
  if (across > 0.18f && across < 0.3f) c = Color::lerp(c, Color::white(), 0.45f);  // the highlight
  return c;
}

}  // namespace

TexturePtr gradient(int w, int h, Color top, Color bottom) {
  auto key = [](Color c) {
    return std::to_string(c.r) + ":" + std::to_string(c.g) + ":" + std::to_string(c.b) + ":" + std::to_string(c.a);
  };
  return cachedTexture(
      "screenGradient," + std::to_string(w) + "x" + std::to_string(h) + "," + key(top) + "," + key(bottom), [&] {
        auto t = std::make_shared<Texture>(w, h);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            t->set(x, y, Color::lerp(top, bottom, static_cast<float>(y) / std::max(1, h - 1)));
        t->touch();
        return t;
      });
}

// White beams around a soft glow, with the shape carried by alpha alone. The radius is doubled so
// that it reaches 1 at the middle of each side, and the corners stay clear.
TexturePtr rays(int px) {
  return cachedTexture("screenRays," + std::to_string(px), [px] {
    return paint(px, px, [](float x, float y) {
      const float dx = x - 0.5f, dy = y - 0.5f, r = std::hypot(dx, dy) * 2;
      if (r >= 1) return Color::clear();
      const float a = std::atan2(dy, dx);
      // Gives 14 beams. The factor must be a whole number, or the pattern would break where atan2
      // jumps from pi to -pi. The smoothstep narrows each beam and leaves clear gaps between them.
      const float beam = smoothstep(0.35f, 0.9f, 0.5f + 0.5f * std::cos(a * 14));
      // Halfway out, fall is 0.25, so a beam adds at most 0.175, and the glow adds about 0.8 *
      // 0.105 = 0.084. At the centre the sum can pass 1, hence the min.
      const float fall = (1 - r) * (1 - r);
      const float glow = std::exp(-r * r * 9);
      return Color{1, 1, 1, std::min(1.0f, beam * fall * 0.7f + glow * 0.8f)};
    });
  });
}

// Works in two steps: it first lays out 32 leaves, 8 pairs on each side, then colours each sample
// from the stem and the leaves covering it. The layout is done once, outside the per-sample
// function.
TexturePtr laurel(int px) {
  return cachedTexture("screenLaurel," + std::to_string(px), [px] {
    struct Leaf {
      float x, y, dx, dy;  // centre and long axis
    };
    std::vector<Leaf> leaves;
    const float R = 0.4f, L = 0.062f;
    for (int side = -1; side <= 1; side += 2)
      for (int k = 0; k < 8; ++k) {
        // Runs from 24 to 136 degrees, leaving the wreath open at the top and bottom. As y points
        // down, a positive cosine places the first leaves low.
        const float beta = (24 + 16.0f * static_cast<float>(k)) * kPi / 180;  // from the bottom, upwards
        const float nx = side * std::sin(beta), ny = std::cos(beta);          // outwards from the centre
        const float tx = side * std::cos(beta), ty = -std::sin(beta);         // along the branch, upwards
        const float sx = 0.5f + R * nx, sy = 0.5f + R * ny;
        // Each pair grows off the stem, one leaf leaning out, one in; smaller towards the tip.
        const float grow = 1.0f - 0.04f * static_cast<float>(k);
        for (int out = -1; out <= 1; out += 2) {
          // Adds 0.75 of the outward direction to the branch direction, a lean of about 37 degrees
          // to either side. The sum has length 1.25, so it is normalised before serving as an
          // axis.
          float dx = tx + nx * 0.75f * out, dy = ty + ny * 0.75f * out;
          const float n = std::hypot(dx, dy);
          dx /= n;
          dy /= n;
          // The centre is pushed along the axis by nearly half a leaf, so that the leaf starts
          // close to the stem instead of straddling it.
          leaves.push_back({sx + dx * L * 0.95f * grow, sy + dy * L * 0.95f * grow, dx, dy});
        }
      }
    return paint(px, px, [leaves, R, L](float x, float y) {
      // The stem: a thin arc under the picture.
      const float r = std::hypot(x - 0.5f, y - 0.5f);
      // The arguments are swapped from the usual order to measure from straight down, negative on
      // the left; the absolute values below then treat both branches alike.
      const float angle = std::atan2(x - 0.5f, y - 0.5f);  // 0 at the bottom
      Color out = Color::clear();
      if (std::abs(r - R) < 0.008f && std::abs(angle) > 0.3f && std::abs(angle) < 2.55f)
        out = Color::rgb255(170, 112, 24);
      for (const Leaf& l : leaves) {
        // Turns the sample into the leaf's own axes, u along it and v across. The leaf is the
        // ellipse where e is below 1, with half length L and half width W.
        const float u = (x - l.x) * l.dx + (y - l.y) * l.dy, v = (x - l.x) * -l.dy + (y - l.y) * l.dx;
        const float W = 0.024f;
        const float e = (u / L) * (u / L) + (v / W) * (v / W);
        if (e >= 1) continue;
        Color c = Color::lerp(kGoldLight, kGoldDeep, 0.5f + 0.5f * v / W);
        if (std::abs(v) < 0.003f) c = Color::lerp(c, kGoldDeep, 0.6f);  // the midrib
        c = Color::lerp(c, Color::rgb255(150, 96, 18), smoothstep(0.7f, 1.0f, e) * 0.5f);
        // There is no early exit, so where leaves overlap the later one in the list shows, and any
        // leaf covers the stem.
        out = c;
      }
      return out;
    });
  });
}

// The parts are tested one after another and the first hit returns, so earlier parts lie in front:
// the bowl hides the inner half of each handle ring. Moving a test changes what overlaps what.
TexturePtr trophy(int px) {
  return cachedTexture("screenTrophy," + std::to_string(px), [px] {
    return paint(px, px, [](float x, float y) {
      const float cx = 0.5f;
      // The plinth.
      if (roundedBox(x, y, cx, 0.9f, 0.24f, 0.06f, 0.02f) < 0) {
        Color c = Color::lerp(Color::rgb255(110, 64, 34), Color::rgb255(60, 32, 16), (y - 0.84f) / 0.12f);
        if (std::abs(y - 0.9f) < 0.012f) c = kGoldLight;  // a gold band
        return c;
      }
      // Foot, stem and knop.
      if (y > 0.72f && y < 0.84f && std::abs(x - cx) < 0.09f + (y - 0.72f) * 0.9f) return gold((x - cx + 0.2f) / 0.4f);
      if (y > 0.52f && y <= 0.72f && std::abs(x - cx) < 0.035f) return gold((x - cx + 0.035f) / 0.07f);
      if (std::hypot((x - cx) * 1.4f, y - 0.56f) < 0.05f) return gold((x - cx + 0.07f) / 0.14f);
      // The bowl: straight-sided at the top, rounded below.
      if (y > 0.1f && y < 0.56f) {
        // Below y = 0.3 the sides follow an ellipse that closes at 0.56: at 0.43 the half width is
        // 0.3 * sqrt(0.75), about 0.26. The max keeps rounding near the bottom from giving sqrt a
        // negative number.
        const float half = y < 0.3f ? 0.3f : 0.3f * std::sqrt(std::max(0.0f, 1 - std::pow((y - 0.3f) / 0.26f, 2.0f)));
        if (std::abs(x - cx) < half) {
          Color c = gold((x - cx + half) / (2 * half));
          if (y < 0.14f) c = Color::lerp(c, kGoldDeep, 0.5f);  // the rim's shade
          return c;
        }
      }
      // Handles: rings on both sides of the bowl.
      for (int side = -1; side <= 1; side += 2) {
        const float hr = std::hypot(x - (cx + side * 0.3f), (y - 0.27f) * 0.9f);
        // Keeps a ring 0.056 thick around radius 0.11, and just the part more than 0.25 from the
        // middle line. Multiplying by side lets one test serve both handles.
        if (std::abs(hr - 0.11f) < 0.028f && (x - cx) * side > 0.25f) return gold(0.55f);
      }
      return Color::clear();
    });
  });
}

TexturePtr ribbon(int w, int h) {
  return cachedTexture("screenRibbon," + std::to_string(w) + "x" + std::to_string(h), [w, h] {
    const float end = 0.13f;
    return paint(w, h, [end](float x, float y) {
      const Color top = Color::rgb255(236, 72, 64), bottom = Color::rgb255(168, 28, 36);
      // The band, with a gold edge line top and bottom.
      if (x > end * 0.7f && x < 1 - end * 0.7f && y > 0.12f && y < 0.82f) {
        Color c = Color::lerp(top, bottom, (y - 0.12f) / 0.7f);
        if (y < 0.18f || y > 0.76f) c = Color::rgb255(255, 206, 96);
        return c;
      }
      // The folded ends, lower and darker, with a notch.
      const float ex = x < 0.5f ? x : 1 - x;
      if (ex < end && y > 0.28f && y < 0.98f) {
        const float notch = 0.63f, depth = end * 0.5f;
        // The notch is deepest at y = 0.63, where it cuts 0.065 in from the edge, and narrows to
        // nothing at 0.28 and 0.98.
        const float cut = depth * (1 - std::abs(y - notch) / 0.35f);
        if (ex < cut) return Color::clear();
        return Color::lerp(Color::rgb255(150, 26, 32), Color::rgb255(110, 16, 24), (y - 0.28f) / 0.7f);
      }
      return Color::clear();
    });
  });
}

TexturePtr chatIcon(int px) {
  return cachedTexture("screenChatIcon," + std::to_string(px), [px] {
    return paint(px, px, [](float x, float y) {
      const float d = roundedBox(x, y, 0.5f, 0.44f, 0.4f, 0.3f, 0.14f);
      // The tail, down to the left.
      const bool tail = y > 0.6f && y < 0.92f && x > 0.2f && x < 0.44f && (x - 0.2f) > (y - 0.6f) * 0.7f &&
                        (0.44f - x) > (y - 0.6f) * 0.05f;
      if (d >= 0 && !tail) return Color::clear();
      for (int k = -1; k <= 1; ++k)
        if (std::hypot(x - (0.5f + 0.2f * k), y - 0.44f) < 0.055f) return Color::rgb255(36, 110, 220);
      return Color::white();
    });
  });
}

// Draws a translucent dark body with a lighter outline and a tail pointing down.
TexturePtr speechBubble(int w, int h) {
  return cachedTexture("screenBubble," + std::to_string(w) + "x" + std::to_string(h), [w, h] {
    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    return paint(w, h, [aspect](float x, float y) {
      // The body fills the top 80 %, the tail the rest, under the middle.
      const float bx = x * aspect, cx = 0.5f * aspect;
      const float body = roundedBox(bx, y, cx, 0.4f, cx, 0.4f, 0.18f);
      // The half width shrinks from 0.1 at y = 0.8 to 0.05 at 0.9 and 0 at the tip. The tail
      // begins at 0.78, slightly inside the body, so no gap opens between them.
      const float tailHalf = std::max(0.0f, (1 - y) / 0.2f) * 0.1f;
      const bool tail = y >= 0.78f && std::abs(bx - cx) < tailHalf;
      if (body > 0 && !tail) return Color::clear();
      // Below the body the distance is positive everywhere and would make the whole tail rim, so
      // this test is switched off there and the next one outlines the slanting sides.
      const bool rim = body > -0.035f && !(tail && y > 0.8f);
      if (rim || (tail && std::abs(bx - cx) > tailHalf - 0.035f)) return Color::rgb255(140, 170, 220, 235);
      return Color::lerp(Color::rgb255(22, 36, 64, 230), Color::rgb255(10, 18, 34, 230), y);
    });
  });
}

// Comes back hidden and with empty text: the caller fills in the "Text" child and activates the
// object to show it.
GameObject* bubble(Scene& s, const std::string& name, GameObject* parent, Vector3 at, Vector2 size, int order,
                   bool tailUp) {
  GameObject* b = menukit::node(s, name, parent, at);
  Image* back =
      addImage(s, "Back", b, kUiLayer, {0, 0, 0}, size, order, speechBubble(int(size.x * 100), int(size.y * 100)));
  // The picture is symmetric side to side, so half a turn puts its tail on top.
  if (tailUp) back->gameObject().setRotationZ(180);
  // In the body, clear of the tail.
  const float bodyY = (tailUp ? -1.0f : 1.0f) * size.y * 0.1f;
  Text* t = menukit::text(s, "Text", b, "", {0, bodyY - 0.02f, 0}, std::min(0.24f, size.y * 0.28f), true,
                          Color::white(), order + 1);
  t->wrapWidth = size.x - 0.25f;
  t->lineSpacing = 1.05f;
  b->setActive(false);
  return b;
}

// The ring is a tinted disc a tenth larger, showing by 0.05 of the size all round. It is a sibling
// of the returned picture, so moving or hiding that picture alone leaves the ring behind.
Image* avatarInRing(Scene& s, const std::string& name, GameObject* parent, Vector3 at, float size, TexturePtr picture,
                    Color ring, int order) {
  addImage(s, name + "Ring", parent, kUiLayer, at, {size * 1.1f, size * 1.1f}, order, art::disc(128), ring);
  return addImage(s, name, parent, kUiLayer, at, {size, size}, order + 1, std::move(picture));
}

// Returns the amount's text, empty until the caller sets it. The coin and the text share order +
// 2, which works because they sit side by side.
Text* coinPlate(Scene& s, const std::string& name, const std::string& coinName, GameObject* parent, Vector3 at,
                Vector2 size, float textSize, int order) {
  GameObject* plate = menukit::node(s, name + "Plate", parent, at);
  menukit::panel(s, "Rim", plate, {0, 0, 0}, {size.x + 0.06f, size.y + 0.06f}, order, Color::rgb255(255, 220, 120),
                 Color::rgb255(190, 130, 40), size.y * 0.5f);
  menukit::panel(s, "Fill", plate, {0, 0, 0}, size, order + 1, Color::rgb255(16, 26, 46), Color::rgb255(30, 44, 74),
                 size.y * 0.48f);
  const float coin = size.y * 0.78f;
  // Puts the coin's centre half a height in from the left end: on a plate of 2 by 0.5, at x =
  // -0.75 and 0.39 wide.
  addImage(s, coinName, plate, kUiLayer, {-size.x * 0.5f + size.y * 0.5f, 0, 0}, {coin, coin}, order + 2,
           cachedArt("coinIcon", 64, 0, 0, [] { return art::coinIcon(64); }));
  // Centred in the room right of the coin.
  return menukit::text(s, name, plate, "", {size.y * 0.4f, -0.01f, 0}, textSize, true, menukit::kGold, order + 2);
}

// Refits only when the text has changed since the last fit, so changing width or fontSize alone
// has no effect until the text changes too.
void FitWidth::update() {
  Text* t = gameObject().getComponent<Text>();
  if (!t || t->text == fitted_) return;
  fitted_ = t->text;
  // Bold glyphs are about 0.62 of the line height wide.
  const float chars = static_cast<float>(std::max<std::size_t>(1, accounts::utf8Length(fitted_)));
  // The component's fontSize is the upper limit. Ten characters in a width of 2 get at most 2 /
  // 6.2, about 0.32. Empty text counts as one character, which avoids dividing by zero.
  t->fontSize = std::min(fontSize, width / (0.62f * chars));
}

void Spin::update() {
  // The remainder keeps the angle small, so a long-running spin doesn't lose float precision. A
  // negative speed turns the other way.
  angle_ = std::fmod(angle_ + degreesPerSecond * static_cast<float>(engine().deltaTime()), 360.0f);
  gameObject().setRotationZ(angle_);
}

void PopOut::onEnable() {
  t_ = 0;
  gameObject().localScale = {0.4f, 0.4f, 1};
}

void PopOut::update() {
  if (t_ >= kSeconds) return;
  t_ = std::min(kSeconds, t_ + static_cast<float>(engine().deltaTime()));
  // Eased out with a small overshoot.
  const float u = t_ / kSeconds, k = 0.4f + 0.6f * (1 + 2.2f * std::pow(u - 1, 3.0f) + 1.2f * std::pow(u - 1, 2.0f));
  gameObject().localScale = {k, k, 1};
}

// Converts two opposite corners to device pixels, which suits a window whose edges run along the
// screen's. The min and abs make the result independent of which corner ends up lower or further
// left.
bool ClipWindow::deviceClip(const DrawContext& ctx, ClipRect& out) const {
  const GameObject& go = gameObject();
  const Vector2 a = ctx.toDevice(go.transformPoint({-size.x * 0.5f, size.y * 0.5f, 0}));
  const Vector2 b = ctx.toDevice(go.transformPoint({size.x * 0.5f, -size.y * 0.5f, 0}));
  out.x = static_cast<int>(std::floor(std::min(a.x, b.x)));
  out.y = static_cast<int>(std::floor(std::min(a.y, b.y)));
  out.w = static_cast<int>(std::ceil(std::abs(b.x - a.x)));
  out.h = static_cast<int>(std::ceil(std::abs(b.y - a.y)));
  return true;
}

}  // namespace rl::scenes::screenstyle
