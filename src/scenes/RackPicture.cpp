#include "scenes/RackPicture.h"

#include <cmath>
#include <string>

#include "platform/engine/ui/Image.h"
#include "table/art/BallRenderer.h"
#include "table/art/CueStickArt.h"

namespace rl::scenes {

using namespace rl::engine;

namespace {

constexpr float kR = 0.19f, kBallZ = -0.24f;
constexpr Vector2 kFootSpot{2.7f, -0.69f}, kHeadSpot{-2.9f, -0.69f};

// Rows from the apex: the 8 in the middle of the third row, a solid and a stripe in the back
// corners.
constexpr int kRack[15] = {1, 9, 2, 10, 8, 3, 11, 7, 14, 4, 5, 13, 15, 6, 12};

GameObject* addBall(Scene& s, GameObject* parent, int number, Vector2 at, Quaternion turn) {
  std::string name = number == 0 ? "WhiteBall" : "Ball" + std::to_string(number);
  GameObject* g = s.create(name, parent);
  g->tag = name;
  g->localPosition = {at.x, at.y, kBallZ};
  g->localRotation = turn;
  g->addComponent<art::BallShadowRenderer>()->radius = kR;
  auto* ball = g->addComponent<art::BallRenderer>();
  ball->number = number;
  ball->radius = kR;
  return g;
}

// A settled rack never lies square: each ball turned its own way, most numbers still in view.
Quaternion restingTurn(int number) {
  float a = static_cast<float>(number);
  return Quaternion::euler(std::sin(a * 2.3f) * 48.0f, std::cos(a * 1.7f) * 52.0f, std::fmod(a * 67.0f, 360.0f));
}

}  // namespace

GameObject* buildRackPicture(Scene& s) {
  GameObject* root = s.create("RackPicture");
  const float rowStep = std::sqrt(3.0f) * kR + 0.002f, across = 2 * kR + 0.002f;
  int k = 0;
  for (int row = 0; row < 5; ++row)
    for (int j = 0; j <= row; ++j, ++k) {
      Vector2 at{kFootSpot.x + static_cast<float>(row) * rowStep,
                 kFootSpot.y + (static_cast<float>(j) - static_cast<float>(row) * 0.5f) * across};
      addBall(s, root, kRack[k], at, restingTurn(kRack[k]));
    }
  addBall(s, root, 0, kHeadSpot, Quaternion::euler(-28, 34, 0));

  // The cue lines up on the cue ball from a little below the rack's line.
  const float length = 7.4f, thickness = 0.24f, gap = 0.16f, angle = 5.0f;
  const Vector2 dir{std::cos(angle * kDeg2Rad), std::sin(angle * kDeg2Rad)};
  const Vector2 mid = kHeadSpot - dir * (kR + gap + length * 0.5f);
  auto tex = art::cueTexture(0, 1536, 48);
  auto addStick = [&](const char* name, Vector2 at, int order, Color tint) {
    GameObject* g = s.create(name, root);
    g->localPosition = {at.x, at.y, kBallZ};
    g->localRotation = Quaternion::eulerZ(angle);
    auto* img = g->addComponent<Image>();
    img->texture = tex;
    img->size = {length, thickness};
    img->sortingOrder = order;
    img->color = tint;
  };
  addStick("CueShadow", mid + Vector2{0.07f, -0.1f}, -4, {0, 0, 0, 0.35f});
  addStick("Cue", mid, 10, Color::white());
  return root;
}

}  // namespace rl::scenes
