// rackline-promo-icons FOLDER: writes the example deployment's promotion icons there as PNG files
// (the daemon serves them from its static files, e.g. <static_dir>/promo).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "config/IconCache.h"
#include "platform/device/PictureCodec.h"
#include "ui/UiArt.h"

namespace {

using rl::Color;

// A glossy ball of `colour` on a rounded tile, with a white band when `stripe`.
rl::engine::TexturePtr icon(Color tileTop, Color tileBottom, Color ball, bool stripe) {
  // Builds a 256 by 256 picture pixel by pixel over a ready-made tile. With `stripe`, the ball's
  // own colour stays as the belt across the middle and white covers what lies above and below it.
  constexpr int kSide = 256;
  auto tile = rl::art::roundedRect(kSide, kSide, 48, tileTop, tileBottom);
  auto t = std::make_shared<rl::engine::Texture>(kSide, kSide);
  const float cx = kSide * 0.5f, cy = kSide * 0.52f, r = kSide * 0.32f;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      Color c = rl::engine::Texture::unpack(tile->at(x, y));
      // Distances are in ball radii, measured at the pixel's centre, so d is 1 on the rim whatever
      // the size.
      float dx = (x + 0.5f - cx) / r, dy = (y + 0.5f - cy) / r, d = std::sqrt(dx * dx + dy * dy);
      if (d < 1.02f) {
        Color face = stripe && std::abs(dy) > 0.45f ? Color::white() : ball;
        if (dx * dx + (dy + 0.05f) * (dy + 0.05f) < 0.09f) face = Color::white();  // the number's disc
        // Brightest up and to the left, at (-0.4, -0.45), where 1.1 is clamped to 1; the floor of
        // 0.35 keeps the far side from going black.
        float light = std::clamp(1.1f - 0.45f * std::hypot(dx + 0.4f, dy + 0.45f), 0.35f, 1.0f);
        Color shaded{face.r * light, face.g * light, face.b * light, 1};
        float glint = std::max(0.0f, 1 - std::hypot(dx + 0.38f, dy + 0.42f) * 4);
        shaded = Color::lerp(shaded, Color::white(), glint * 0.8f);
        // Fades the rim into the tile over two pixels: r is 81.92, so the weight is 0 at d = 1.02
        // and reaches 1 near d = 0.996.
        c = Color::lerp(c, shaded, std::clamp((1.02f - d) * r * 0.5f, 0.0f, 1.0f));
      }
      t->set(x, y, c);
    }
  t->touch();
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  struct Icon {
    const char* name;
    Color top, bottom, ball;
    bool stripe;
  };
  const Icon icons[] = {
      {"nine-ball.png", Color::rgb255(150, 90, 200), Color::rgb255(70, 30, 120), Color::rgb255(240, 196, 20), true},
      {"snooker.png", Color::rgb255(70, 170, 100), Color::rgb255(20, 100, 50), Color::rgb255(200, 30, 40), false},
      {"carom.png", Color::rgb255(90, 140, 230), Color::rgb255(30, 60, 150), Color::rgb255(245, 245, 240), false},
  };
  std::error_code ec;
  // This overload reports through ec instead of throwing; a folder that could not be made is left
  // for the save below to report.
  std::filesystem::create_directories(argv[1], ec);
  for (const Icon& i : icons) {
    auto path = std::filesystem::path(argv[1]) / i.name;
    std::string png = rl::encodePng(*icon(i.top, i.bottom, i.ball, i.stripe));
    // Stops at the first failure; icons saved before it stay in the folder.
    if (png.empty() || !rl::config::SaveNativeFile(png, path)) {
      std::fprintf(stderr, "rackline-promo-icons: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
