#include "table/art/BallRenderer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/GameObject.h"
#include "table/art/ArtMath.h"
#include "table/art/GuideArt.h"

namespace rl::art {

using detail::smoothstep;
using engine::Texture;
using engine::TexturePtr;
using engine::Vertex;

namespace {

const Color kIvory = Color::rgb255(247, 244, 234);
const Color kInk = Color::rgb255(16, 16, 18);
const Color kDotRed = Color::rgb255(214, 28, 36);

// Number discs span this angle from their pole; a real ball's circle is about half its width.
const float kDiscCos = std::cos(27.0f * kDeg2Rad);
const float kDiscSin = std::sin(27.0f * kDeg2Rad);
// Stripes: the band covers |local y| below this; the white caps above it.
constexpr float kBandHalf = 0.53f;
const float kDotCos = std::cos(9.5f * kDeg2Rad);
// Glyph height that the digits keep inside the disc, and the widest a "15" may get.
constexpr float kInkHeight = 1.30f, kInkWidth = 1.62f;  // in disc radii

const Vector3 kLight = Vector3{-0.45f, 0.55f, -0.70f}.normalized();  // up-left, toward the camera
const Vector3 kHalf = (kLight + Vector3{0, 0, -1}).normalized();

using Glyph = detail::NumberGlyph;

Glyph makeGlyph(const Texture& t) {
  Glyph g;
  int w = t.width(), h = t.height();
  if (w <= 0 || h <= 0) return g;
  std::vector<float> a(static_cast<size_t>(w) * h);
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float v = static_cast<float>(t.at(x, y) >> 24) / 255.0f;
      a[static_cast<size_t>(y) * w + x] = v;
      if (v > 0.02f) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  if (x1 < x0) return g;
  g.inkX0 = static_cast<float>(x0), g.inkY0 = static_cast<float>(y0);
  g.inkX1 = static_cast<float>(x1 + 1), g.inkY1 = static_cast<float>(y1 + 1);
  g.levels.push_back(std::move(a));
  g.widths.push_back(w);
  g.heights.push_back(h);
  while (g.widths.back() > 1 || g.heights.back() > 1) {
    int pw = g.widths.back(), ph = g.heights.back();
    int nw = std::max(1, (pw + 1) / 2), nh = std::max(1, (ph + 1) / 2);
    const auto& p = g.levels.back();
    std::vector<float> n(static_cast<size_t>(nw) * nh);
    auto px = [&](int x, int y) { return x < pw && y < ph ? p[static_cast<size_t>(y) * pw + x] : 0.0f; };
    for (int y = 0; y < nh; ++y)
      for (int x = 0; x < nw; ++x)
        n[static_cast<size_t>(y) * nw + x] =
            0.25f * (px(2 * x, 2 * y) + px(2 * x + 1, 2 * y) + px(2 * x, 2 * y + 1) + px(2 * x + 1, 2 * y + 1));
    g.levels.push_back(std::move(n));
    g.widths.push_back(nw);
    g.heights.push_back(nh);
  }
  return g;
}

float sampleGlyph(const Glyph& g, int level, float gx, float gy) {
  const auto& a = g.levels[static_cast<size_t>(level)];
  int w = g.widths[static_cast<size_t>(level)], h = g.heights[static_cast<size_t>(level)];
  float s = 1.0f / static_cast<float>(1 << level);
  float u = gx * s - 0.5f, v = gy * s - 0.5f;
  int iu = static_cast<int>(std::floor(u)), iv = static_cast<int>(std::floor(v));
  float fu = u - static_cast<float>(iu), fv = v - static_cast<float>(iv);
  auto at = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h ? a[static_cast<size_t>(y) * w + x] : 0.0f; };
  float top = at(iu, iv) + (at(iu + 1, iv) - at(iu, iv)) * fu;
  float bottom = at(iu, iv + 1) + (at(iu + 1, iv + 1) - at(iu, iv + 1)) * fu;
  return top + (bottom - top) * fv;
}

}  // namespace

// The light on each pixel of a ball of one size; it depends on the screen only, so every
// ball of that size shares it whatever its rotation.
struct detail::BallLight {
  struct Pixel {
    float sx, sy, sz;  // the sphere's normal is (sx, sy, -sz), toward the camera
    float qx, qy;      // sx / sz and sy / sz: how fast the surface turns away per pixel
    float lit, highlight, bounce, alpha;
    bool painted;  // false beyond the fringe: always clear
  };
  float diameter = 0;
  int size = 0;
  std::vector<Pixel> pixels;
};

namespace {

using LightTable = detail::BallLight;

std::shared_ptr<const LightTable> buildLightTable(float diameterPx) {
  auto t = std::make_shared<LightTable>();
  const int n = static_cast<int>(std::ceil(diameterPx)) + 2;
  const float r = diameterPx * 0.5f, centre = static_cast<float>(n) * 0.5f;
  t->diameter = diameterPx;
  t->size = n;
  t->pixels.resize(static_cast<size_t>(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float fx = static_cast<float>(x) + 0.5f - centre, fy = static_cast<float>(y) + 0.5f - centre;
      LightTable::Pixel& p = t->pixels[static_cast<size_t>(y) * n + x];
      float dist = std::hypot(fx, fy);
      p.alpha = std::clamp(r - dist + 0.5f, 0.0f, 1.0f);
      p.painted = dist < r + 1.5f;
      float sx = fx / r, sy = -fy / r, rr = sx * sx + sy * sy;
      if (rr > 0.998f) {  // the fringe outside takes the limb's colour
        float k = std::sqrt(0.998f / rr);
        sx *= k, sy *= k, rr = 0.998f;
      }
      float sz = std::sqrt(1 - rr);
      Vector3 nrm{sx, sy, -sz};
      float ndl = std::max(0.0f, Vector3::dot(nrm, kLight));
      float ndh = std::max(0.0f, Vector3::dot(nrm, kHalf));
      float rim = 0.58f + 0.42f * smoothstep(0.0f, 0.6f, sz);
      p.sx = sx, p.sy = sy, p.sz = sz, p.qx = sx / sz, p.qy = sy / sz;
      p.lit = (0.34f + 0.80f * ndl) * rim;
      p.highlight = 0.85f * std::pow(ndh, 80.0f) + 0.2f * std::pow(ndh, 14.0f);
      // A little of the cloth's green comes back off the lower rim.
      p.bounce = std::pow(1 - sz, 3.0f) * std::max(0.0f, -sy) * 0.6f;
    }
  return t;
}

// Balls of a scene mostly share one size; a few recent sizes are kept.
std::shared_ptr<const LightTable> lightTable(float diameterPx) {
  static std::vector<std::shared_ptr<const LightTable>> recent;
  for (auto& t : recent)
    if (t->diameter == diameterPx) return t;
  if (recent.size() >= 4) recent.erase(recent.begin());
  recent.push_back(buildLightTable(diameterPx));
  return recent.back();
}

uint32_t packFast(float r, float g, float b, float a) {
  auto ch = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return (ch(a) << 24) | (ch(r) << 16) | (ch(g) << 8) | ch(b);
}

// Coverage of a feature whose value is d inside its edge (negative outside), changing by
// perPixel across one pixel: a box filter over the pixel.
float cover(float d, float perPixel) { return std::clamp(d / perPixel + 0.5f, 0.0f, 1.0f); }

// What the face shows, for one painting: the ball's local axes as seen in the world.
struct Face {
  int number;
  const Glyph* glyph;
  Vector3 ax, ay, az;  // world directions of local x, y, z
  float invR = 1;
  float glyphScale = 0;  // glyph pixels per unit of the disc's tangent plane
  float inkCx = 0, inkCy = 0;
  bool underline = false;
  float barX0 = 0, barX1 = 0, barY0 = 0, barY1 = 0;

  // How fast a.n changes per pixel, a being a world direction.
  float rate(Vector3 a, const LightTable::Pixel& p) const {
    float gx = a.x + a.z * p.qx, gy = a.y + a.z * p.qy;
    return std::sqrt(gx * gx + gy * gy) * invR + 1e-5f;
  }

  float ink(float px, float py, float footprint) const {
    float gx = inkCx + px * glyphScale, gy = inkCy - py * glyphScale;
    float bar = 0;
    if (underline) {
      float inside = std::min({gx - barX0, barX1 - gx, gy - barY0, barY1 - gy});
      bar = cover(inside, std::max(footprint, 1.0f));
    }
    // Between the two nearest coarser copies, so the digits neither shimmer nor blur; a
    // little sharper than the footprint, which reads better on small balls.
    int top = static_cast<int>(glyph->levels.size()) - 1;
    float level = std::clamp(std::log2(std::max(footprint, 1.0f)) - 0.5f, 0.0f, static_cast<float>(top));
    int l0 = static_cast<int>(level);
    int l1 = std::min(l0 + 1, top);
    float a = sampleGlyph(*glyph, l0, gx, gy), b = sampleGlyph(*glyph, l1, gx, gy);
    return std::clamp(std::max(bar, a + (b - a) * (level - static_cast<float>(l0))), 0.0f, 1.0f);
  }

  Color at(const LightTable::Pixel& p) const {
    Vector3 n{p.sx, p.sy, -p.sz};
    float lx = Vector3::dot(ax, n), ly = Vector3::dot(ay, n), lz = Vector3::dot(az, n);
    if (number == 0) {
      float mx = std::abs(lx), my = std::abs(ly), mz = std::abs(lz);
      Vector3 pole = mx >= my && mx >= mz ? ax : my >= mz ? ay : az;
      float m = std::max({mx, my, mz});
      return Color::lerp(kIvory, kDotRed, cover(m - kDotCos, rate(pole, p)));
    }
    Color body = ballColor(number);
    if (number >= 9 && number <= 15) body = Color::lerp(kIvory, body, cover(kBandHalf - std::abs(ly), rate(ay, p)));
    float disc = cover(std::abs(lz) - kDiscCos, rate(az, p));
    if (disc <= 0) return body;
    Color face = kIvory;
    if (!glyph->empty()) {
      // Seen from outside, the far disc is mirrored in x.
      float px = lz < 0 ? lx : -lx;
      float footprint = glyphScale * std::max(rate(ax, p), rate(ay, p));
      face = Color::lerp(kIvory, kInk, ink(px, ly, footprint));
    }
    return Color::lerp(body, face, disc);
  }
};

}  // namespace

Color ballColor(int number) {
  static const Color colours[8] = {
      Color::rgb255(250, 196, 18),  // 1 yellow
      Color::rgb255(22, 62, 196),   // 2 blue
      Color::rgb255(216, 28, 32),   // 3 red
      Color::rgb255(98, 40, 156),   // 4 purple
      Color::rgb255(246, 112, 22),  // 5 orange
      Color::rgb255(14, 134, 62),   // 6 green
      Color::rgb255(132, 26, 36),   // 7 maroon
      Color::rgb255(24, 24, 27),    // 8 black
  };
  if (number >= 1 && number <= 15) return colours[(number - 1) % 8];
  return kIvory;
}

void BallRenderer::draw(const engine::DrawContext& ctx) {
  const engine::GameObject& go = gameObject();
  Vector3 sc = go.lossyScale();
  float scale = std::max(std::abs(sc.x), std::abs(sc.y));
  float d = 2 * radius * ctx.pixelsPerUnit * scale;
  if (d < 0.5f || color.a <= 0) return;
  if (glyphNumber_ != number) {
    glyph_ = number > 0 ? makeGlyph(*ctx.device.textTexture(std::to_string(number), 96, true)) : Glyph{};
    glyphNumber_ = number;
  }
  float dTex = std::clamp(d, kMinDiameterPx, kMaxDiameterPx);
  Quaternion q = go.rotation().normalized();
  if (!tex_ || number != paintedNumber_ || dTex != paintedDiameter_ || !(q == paintedRotation_)) paint(dTex, q);

  float half = static_cast<float>(tex_->width()) * d / dTex * 0.5f;
  Vector2 c = ctx.toDevice(go.position());
  std::vector<Vertex> v = {{{c.x - half, c.y - half}, color, {0, 0}},
                           {{c.x + half, c.y - half}, color, {1, 0}},
                           {{c.x + half, c.y + half}, color, {1, 1}},
                           {{c.x - half, c.y + half}, color, {0, 1}}};
  ctx.device.drawTriangles(tex_.get(), v, {0, 1, 2, 0, 2, 3});
}

void BallRenderer::paint(float diameterPx, Quaternion rotation) {
  if (!light_ || light_->diameter != diameterPx) light_ = lightTable(diameterPx);
  const LightTable& light = *light_;
  const int n = light.size;
  if (!tex_ || tex_->width() != n) tex_ = std::make_shared<Texture>(n, n);

  Face face{number, &glyph_, rotation * Vector3{1, 0, 0}, rotation * Vector3{0, 1, 0}, rotation * Vector3{0, 0, 1}};
  face.invR = 2.0f / diameterPx;
  if (!glyph_.empty()) {
    float iw = glyph_.inkX1 - glyph_.inkX0, ih = glyph_.inkY1 - glyph_.inkY0;
    face.underline = number == 6 || number == 9;  // tells a 6 from a 9 upside down
    float boxH = face.underline ? ih * 1.2f : ih;
    face.glyphScale = std::max(boxH / (kInkHeight * kDiscSin), iw / (kInkWidth * kDiscSin));
    face.inkCx = (glyph_.inkX0 + glyph_.inkX1) * 0.5f;
    face.inkCy = glyph_.inkY0 + boxH * 0.5f;
    face.barX0 = glyph_.inkX0 + iw * 0.08f, face.barX1 = glyph_.inkX1 - iw * 0.08f;
    face.barY0 = glyph_.inkY1 + ih * 0.09f, face.barY1 = glyph_.inkY1 + ih * 0.19f;
  }

  const Color bounce{0.05f, 0.16f, 0.09f};
  uint32_t* out = &tex_->at(0, 0);
  for (size_t i = 0; i < light.pixels.size(); ++i) {
    const LightTable::Pixel& p = light.pixels[i];
    if (!p.painted) {
      out[i] = 0;
      continue;
    }
    Color c = face.at(p);
    out[i] = packFast(c.r * p.lit + p.highlight + bounce.r * p.bounce, c.g * p.lit + p.highlight + bounce.g * p.bounce,
                      c.b * p.lit + p.highlight + bounce.b * p.bounce, p.alpha);
  }
  tex_->touch();
  paintedNumber_ = number;
  paintedDiameter_ = diameterPx;
  paintedRotation_ = rotation;
}

void BallShadowRenderer::draw(const engine::DrawContext& ctx) {
  static const TexturePtr shadow = ballShadow(64);
  const engine::GameObject& go = gameObject();
  Vector3 sc = go.lossyScale();
  float scale = std::max(std::abs(sc.x), std::abs(sc.y));
  float half = radius * scale * 1.3f * ctx.pixelsPerUnit;
  if (half < 0.5f || color.a <= 0) return;
  Vector3 at = go.position() + Vector3{offset.x, offset.y, 0} * scale;
  Vector2 c = ctx.toDevice(at);
  Color tint{color.r, color.g, color.b, color.a * strength};
  std::vector<Vertex> v = {{{c.x - half, c.y - half}, tint, {0, 0}},
                           {{c.x + half, c.y - half}, tint, {1, 0}},
                           {{c.x + half, c.y + half}, tint, {1, 1}},
                           {{c.x - half, c.y + half}, tint, {0, 1}}};
  ctx.device.drawTriangles(shadow.get(), v, {0, 1, 2, 0, 2, 3});
}

}  // namespace rl::art
