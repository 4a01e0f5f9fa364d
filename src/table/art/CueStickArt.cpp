#include "table/art/CueStickArt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "table/art/ArtMath.h"

namespace rl::art {

using detail::hashNoise;
using detail::scaled;
using detail::smoothstep;
using engine::Texture;
using engine::TexturePtr;

namespace {

enum class Inlay { Points, Diamonds, Bands };
enum class Wrap { Linen, Leather, None };

struct CueLook {
  Color forearm, inlay, sleeve, wrap, ring;
  Inlay inlayStyle;
  Wrap wrapStyle;
  float shaftTone;  // 1 pale maple, lower a warmer, darker shaft
  bool carbonShaft = false;
};

// Where each part of the stick ends, as fractions of its length from the butt.
constexpr float kBumper = 0.012f, kSleeve = 0.105f, kRing1 = 0.113f, kWrap = 0.305f, kRing2 = 0.313f, kForearm = 0.50f,
                kJoint = 0.52f, kShaft = 0.962f, kFerrule = 0.984f;

const CueLook kLooks[8] = {
    // Walnut and maple, black linen: the house cue.
    {Color::rgb255(92, 52, 26), Color::rgb255(232, 204, 150), Color::rgb255(80, 44, 22), Color::rgb255(30, 30, 32),
     Color::rgb255(238, 232, 214), Inlay::Points, Wrap::Linen, 1.0f},
    // Ruby with gold diamonds.
    {Color::rgb255(150, 18, 30), Color::rgb255(236, 190, 70), Color::rgb255(110, 12, 22), Color::rgb255(22, 18, 18),
     Color::rgb255(236, 190, 70), Inlay::Diamonds, Wrap::Leather, 0.97f},
    // Navy with pearl points, grey linen.
    {Color::rgb255(22, 40, 96), Color::rgb255(226, 234, 244), Color::rgb255(18, 30, 72), Color::rgb255(150, 156, 166),
     Color::rgb255(200, 206, 216), Inlay::Points, Wrap::Linen, 1.0f},
    // Jade with ivory diamonds.
    {Color::rgb255(16, 108, 74), Color::rgb255(240, 232, 206), Color::rgb255(18, 20, 20), Color::rgb255(14, 60, 40),
     Color::rgb255(206, 210, 214), Inlay::Diamonds, Wrap::Linen, 0.95f},
    // Amber with ebony bands, brown leather.
    {Color::rgb255(214, 120, 30), Color::rgb255(28, 20, 16), Color::rgb255(60, 34, 18), Color::rgb255(96, 56, 30),
     Color::rgb255(28, 20, 16), Inlay::Bands, Wrap::Leather, 0.92f},
    // Royal purple with gold points.
    {Color::rgb255(84, 30, 128), Color::rgb255(240, 196, 80), Color::rgb255(58, 20, 92), Color::rgb255(26, 22, 30),
     Color::rgb255(240, 196, 80), Inlay::Points, Wrap::Linen, 1.0f},
    // Ivory with ebony points and a red wrap.
    {Color::rgb255(236, 226, 200), Color::rgb255(26, 22, 20), Color::rgb255(26, 22, 20), Color::rgb255(170, 24, 30),
     Color::rgb255(26, 22, 20), Inlay::Points, Wrap::Linen, 1.0f},
    // Carbon with cyan bands, no wrap.
    {Color::rgb255(40, 42, 48), Color::rgb255(40, 210, 230), Color::rgb255(24, 26, 30), Color::rgb255(40, 42, 48),
     Color::rgb255(40, 210, 230), Inlay::Bands, Wrap::None, 0.9f, true},
};

uint32_t mix(uint32_t h) {
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

Color hsv(float h, float s, float v) {
  h = h - std::floor(h);
  float r = std::clamp(std::abs(h * 6 - 3) - 1, 0.0f, 1.0f);
  float g = std::clamp(2 - std::abs(h * 6 - 2), 0.0f, 1.0f);
  float b = std::clamp(2 - std::abs(h * 6 - 4), 0.0f, 1.0f);
  auto f = [&](float c) { return v * (1 - s + s * c); };
  return {f(r), f(g), f(b), 1};
}

CueLook lookFor(int index) {
  if (index >= 0 && index < 8) return kLooks[index];
  uint32_t h = mix(static_cast<uint32_t>(index) * 2654435761u + 0x9e3779b9u);
  float hue = static_cast<float>(h & 0xFFFF) / 65536.0f;
  float hue2 = hue + 0.35f + 0.3f * static_cast<float>((h >> 16) & 0xFF) / 256.0f;
  CueLook l;
  l.forearm = hsv(hue, 0.65f, 0.55f);
  l.inlay = (h >> 24) & 1 ? hsv(hue2, 0.35f, 0.95f) : Color::rgb255(236, 200, 110);
  l.sleeve = hsv(hue, 0.7f, 0.32f);
  l.wrap = (h >> 25) & 1 ? Color::rgb255(28, 28, 30) : hsv(hue2, 0.4f, 0.4f);
  l.ring = l.inlay;
  l.inlayStyle = static_cast<Inlay>((h >> 26) % 3);
  l.wrapStyle = static_cast<Wrap>((h >> 28) % 3);
  l.shaftTone = 0.9f + 0.1f * static_cast<float>((h >> 8) & 0xFF) / 256.0f;
  return l;
}

// The pale maple of the shaft, with a faint grain running along it.
Color maple(int x, int y, float tone) {
  float grain = 0.5f + 0.5f * std::sin(static_cast<float>(y) * 1.7f + hashNoise(x / 40, y, 17) * 3.0f);
  Color c = Color::lerp(Color::rgb255(226, 196, 150), Color::rgb255(240, 216, 174), grain);
  return scaled(c, tone * (0.97f + 0.04f * hashNoise(x / 3, y, 19)));
}

// The inlay pattern's coverage on the forearm: u along it in [0, 1] (0 at the wrap), v across
// the stick in [-1, 1].
float inlayAt(Inlay style, float u, float v) {
  switch (style) {
    case Inlay::Points: {
      // Two points seen from the side, their tips reaching toward the joint.
      float width = 0.62f * (1 - u / 0.88f);
      if (u > 0.88f) return 0;
      return std::max(std::clamp((width - std::abs(v - 0.5f)) * 30, 0.0f, 1.0f),
                      std::clamp((width - std::abs(v + 0.5f)) * 30, 0.0f, 1.0f));
    }
    case Inlay::Diamonds: {
      float cell = u * 4;
      float fu = cell - std::floor(cell) - 0.5f;
      float d = std::abs(fu) * 2.2f + std::abs(v) * 1.5f;
      return u > 0.08f && u < 0.92f ? std::clamp((0.9f - d) * 12, 0.0f, 1.0f) : 0;
    }
    case Inlay::Bands: {
      float ring = std::abs(u * 5 - std::round(u * 5));
      return u > 0.1f && u < 0.9f ? std::clamp((0.07f - ring) * 60, 0.0f, 1.0f) : 0;
    }
  }
  return 0;
}

}  // namespace

float cueRadiusAt(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  // A straight taper to the joint, then the shaft's taper down to the tip.
  if (x < kJoint) return 1.0f - 0.26f * (x / kJoint);
  float s = (x - kJoint) / (1 - kJoint);
  return 0.74f - 0.30f * s;
}

TexturePtr cueTexture(int index, int lengthPx, int thicknessPx) {
  lengthPx = std::max(lengthPx, 8);
  thicknessPx = std::max(thicknessPx, 3);
  auto t = std::make_shared<Texture>(lengthPx, thicknessPx);
  const CueLook look = lookFor(index);
  const float L = static_cast<float>(lengthPx);
  const float half = static_cast<float>(thicknessPx) * 0.5f, axis = half;
  // The tip's dome: the last few pixels round off.
  const float tipRound = std::max(1.5f, half * 0.45f);

  for (int x = 0; x < lengthPx; ++x) {
    float fx = (static_cast<float>(x) + 0.5f) / L;
    float r = cueRadiusAt(fx) * (half - 0.5f);
    float fromEnd = L - (static_cast<float>(x) + 0.5f);
    if (fromEnd < tipRound) r *= std::sqrt(std::max(0.0f, 1 - (1 - fromEnd / tipRound) * (1 - fromEnd / tipRound)));
    float fromButt = static_cast<float>(x) + 0.5f;
    if (fromButt < tipRound * 0.6f) r *= 0.85f + 0.15f * fromButt / (tipRound * 0.6f);
    for (int y = 0; y < thicknessPx; ++y) {
      float dy = static_cast<float>(y) + 0.5f - axis;
      float alpha = std::clamp(r - std::abs(dy) + 0.5f, 0.0f, 1.0f);
      if (alpha <= 0) {
        t->set(x, y, Color::clear());
        continue;
      }
      float v = r > 0 ? std::clamp(dy / r, -1.0f, 1.0f) : 0;  // -1 top, 1 bottom

      Color c;
      if (fx < kBumper) {
        c = Color::rgb255(22, 22, 22);
      } else if (fx < kSleeve) {
        c = look.sleeve;
        // A thin ring near the butt end of the sleeve.
        float u = (fx - kBumper) / (kSleeve - kBumper);
        if (std::abs(u - 0.12f) < 0.025f) c = look.ring;
      } else if (fx < kRing1 || (fx >= kWrap && fx < kRing2)) {
        c = look.ring;
      } else if (fx < kWrap) {
        float u = (fx - kRing1) / (kWrap - kRing1);
        switch (look.wrapStyle) {
          case Wrap::Linen: {
            // Diagonal windings of thread.
            float wind = std::sin((static_cast<float>(x) + v * r * 1.4f) * 1.9f);
            c = scaled(look.wrap, 0.86f + 0.14f * wind + 0.08f * hashNoise(x, y, 23));
            break;
          }
          case Wrap::Leather:
            c = scaled(look.wrap, 0.93f + 0.1f * hashNoise(x / 2, y / 2, 29));
            break;
          case Wrap::None: {
            c = look.forearm;
            if (u < 0.04f || u > 0.96f) c = look.ring;
            break;
          }
        }
      } else if (fx < kForearm) {
        float u = (fx - kRing2) / (kForearm - kRing2);
        float grain = 0.5f + 0.5f * std::sin(static_cast<float>(y) * 1.3f + hashNoise(x / 30, y, 31) * 4.0f);
        Color wood = scaled(look.forearm, 0.9f + 0.12f * grain);
        c = Color::lerp(wood, look.inlay, inlayAt(look.inlayStyle, u, v));
      } else if (fx < kJoint) {
        // The joint collar: a bright band with a dark seam in the middle.
        float u = (fx - kForearm) / (kJoint - kForearm);
        c = std::abs(u - 0.5f) < 0.08f ? Color::rgb255(40, 40, 44) : look.ring;
      } else if (fx < kShaft) {
        c = look.carbonShaft ? scaled(Color::rgb255(34, 36, 40), 0.95f + 0.1f * hashNoise(x / 2, y, 37))
                             : maple(x, y, look.shaftTone);
      } else if (fx < kFerrule) {
        c = Color::rgb255(244, 242, 236);
      } else {
        // Leather tip; the end carries blue chalk.
        float u = (fx - kFerrule) / (1 - kFerrule);
        c = Color::lerp(Color::rgb255(120, 70, 40), Color::rgb255(46, 96, 170), smoothstep(0.55f, 0.9f, u));
      }

      // A round stick lit from above: brighter top, darker bottom, a sharp highlight line.
      float nz = std::sqrt(std::max(0.0f, 1 - v * v));
      float light = 0.42f + 0.52f * std::clamp(nz * 0.8f - v * 0.5f, 0.0f, 1.0f);
      float highlight = std::pow(std::max(0.0f, 1 - std::abs(v + 0.42f) * 3.2f), 2.0f) * 0.45f;
      c = scaled(c, light);
      c = detail::added(c, Color::white(), highlight);
      c = {std::min(c.r, 1.0f), std::min(c.g, 1.0f), std::min(c.b, 1.0f), alpha};
      t->set(x, y, c);
    }
  }
  t->touch();
  return t;
}

}  // namespace rl::art
