// Balls: what their faces show under a rotation, when they are repainted, how they are lit.
#include <cmath>

#include "ArtFixture.h"
#include "platform/engine/GameObject.h"
#include "table/art/BallRenderer.h"

namespace rl::art::testing {
namespace {

using engine::GameObject;
using engine::Texture;

class BallTest : public ArtTest {
 protected:
  GameObject* go = nullptr;
  BallRenderer* ball = nullptr;

  // A ball of radius 0.5 at the origin: 100 pixels across, its texture 102 with the margin.
  BallRenderer* makeBall(int number, Quaternion turn = {}) {
    go = engine.createObject("ball");
    go->localRotation = turn;
    ball = go->addComponent<BallRenderer>();
    ball->number = number;
    ball->radius = 0.5f;
    engine.frame();
    return ball;
  }
  const Texture& tex() const { return *ball->texture(); }
  Color centre(int dx = 0, int dy = 0) const { return pixel(tex(), tex().width() / 2 + dx, tex().height() / 2 + dy); }
};

TEST_F(BallTest, RepaintsOnlyWhenRotationSizeOrNumberChange) {
  makeBall(3);
  ASSERT_NE(ball->texture(), nullptr);
  EXPECT_EQ(tex().width(), 102);
  EXPECT_EQ(backend.device.texts, std::vector<std::string>{"3"});
  uint64_t v = tex().version();
  engine.frame();
  engine.frame();
  EXPECT_EQ(tex().version(), v) << "nothing changed, yet the ball was repainted";

  go->localRotation = Quaternion::angleAxis(10, {1, 0, 0});
  engine.frame();
  EXPECT_GT(tex().version(), v);
  v = tex().version();
  go->localPosition = {1, 1, 0};  // moving alone does not change the picture
  engine.frame();
  EXPECT_EQ(tex().version(), v);

  ball->number = 11;
  engine.frame();
  EXPECT_GT(tex().version(), v);
  EXPECT_EQ(backend.device.texts.back(), "11");

  go->localScale = {0.5f, 0.5f, 1};
  engine.frame();
  EXPECT_EQ(tex().width(), 52);

  // Too small to paint at its size: painted at the smallest size, the quad shrunk to fit.
  go->localScale = {0.02f, 0.02f, 1};
  engine.frame();
  EXPECT_EQ(tex().width(), static_cast<int>(BallRenderer::kMinDiameterPx) + 2);
  const auto& quad = backend.device.draws.back().vertices;
  EXPECT_NEAR(quad[1].pos.x - quad[0].pos.x, 2.0f * (10.0f / 8.0f), 1e-3);
}

TEST_F(BallTest, QuadsStayScreenAlignedWhateverTheRotation) {
  makeBall(5, Quaternion::euler(30, 50, 70));
  auto* shadow = go->addComponent<BallShadowRenderer>();
  shadow->radius = 0.5f;
  engine.frame();
  ASSERT_EQ(backend.device.draws.size(), 2u);
  // Drawn by sorting order: the shadow first, under the ball.
  const auto& s = backend.device.draws[0];
  const auto& b = backend.device.draws[1];
  EXPECT_EQ(b.texture, ball->texture());
  for (const auto* d : {&s, &b}) {
    const auto& v = d->vertices;
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(v[0].pos.y, v[1].pos.y);
    EXPECT_FLOAT_EQ(v[1].pos.x, v[2].pos.x);
    EXPECT_FLOAT_EQ(v[2].pos.y, v[3].pos.y);
  }
  // The ball is centred on its object (the screen's middle); the shadow falls down-right.
  EXPECT_FLOAT_EQ((b.vertices[0].pos.x + b.vertices[2].pos.x) * 0.5f, 640);
  EXPECT_FLOAT_EQ((b.vertices[0].pos.y + b.vertices[2].pos.y) * 0.5f, 360);
  EXPECT_GT((s.vertices[0].pos.x + s.vertices[2].pos.x) * 0.5f, 640);
  EXPECT_GT((s.vertices[0].pos.y + s.vertices[2].pos.y) * 0.5f, 360);
}

TEST_F(BallTest, FaceTurnsWithTheBall) {
  const Color white = Color::white();
  struct Case {
    const char* what;
    int number;
    Quaternion turn;
    Color seen;  // at the middle of the picture, hue only
  };
  const Case cases[] = {
      {"solid, number disc toward the camera", 3, {}, white},
      {"solid, disc turned away", 3, Quaternion::angleAxis(90, {1, 0, 0}), ballColor(3)},
      {"solid, far disc toward the camera", 3, Quaternion::angleAxis(180, {0, 1, 0}), white},
      {"stripe, band across the middle", 11, Quaternion::angleAxis(90, {0, 1, 0}), ballColor(11)},
      {"stripe, pole toward the camera", 11, Quaternion::angleAxis(90, {1, 0, 0}), white},
      // The world direction is taken into the ball's frame, not rotated the other way.
      {"stripe, two quarter turns", 11, Quaternion::angleAxis(90, {1, 0, 0}) * Quaternion::angleAxis(90, {0, 1, 0}),
       white},
      {"stripe, between the disc and the band's edge", 12, Quaternion::angleAxis(45, {0, 1, 0}), ballColor(12)},
      {"cue ball, a dot toward the camera", 0, {}, ballColor(3)},
      {"cue ball, between the dots", 0, Quaternion::euler(45, 45, 0), white},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeBall(c.number, c.turn);
    EXPECT_TRUE(sameHue(centre(), c.seen));
    go->setActive(false);
  }
}

TEST_F(BallTest, NumberReadsTheRightWayRoundOnBothDiscs) {
  // The stand-in glyph's bar is on its left: ink on one side of the middle, bare disc
  // opposite. Offsets in texture pixels, y down.
  struct Case {
    const char* what;
    Quaternion turn;
    int inkX, inkY;
  };
  const Case cases[] = {
      {"near disc", {}, -6, 0},
      {"far disc, ball turned round", Quaternion::angleAxis(180, {0, 1, 0}), -6, 0},
      {"near disc upside down", Quaternion::angleAxis(180, {0, 0, 1}), 6, 0},
      {"a quarter turn counter-clockwise", Quaternion::angleAxis(90, {0, 0, 1}), 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeBall(4, c.turn);
    EXPECT_LT(luma(centre(c.inkX, c.inkY)), 0.3f);
    EXPECT_GT(luma(centre(-c.inkX, -c.inkY)), 0.6f);
    go->setActive(false);
  }
}

TEST_F(BallTest, HighlightStaysUpLeftWhileTheBallTurns) {
  // The number discs kept at the limbs, so only the light makes the brightest spot.
  const Quaternion turns[] = {
      Quaternion::angleAxis(90, {1, 0, 0}),
      Quaternion::angleAxis(70, {0, 1, 0}) * Quaternion::angleAxis(90, {1, 0, 0}),
      Quaternion::angleAxis(90, {0, 1, 0}),
      Quaternion::angleAxis(45, {0, 0, 1}) * Quaternion::angleAxis(90, {0, 1, 0}),
  };
  std::vector<std::pair<int, int>> spots;
  for (const Quaternion& q : turns) {
    makeBall(1, q);
    const Texture& t = tex();
    int bx = 0, by = 0;
    float best = -1;
    for (int y = 0; y < t.height(); ++y)
      for (int x = 0; x < t.width(); ++x)
        if (float l = luma(pixel(t, x, y)); pixel(t, x, y).a > 0.99f && l > best) best = l, bx = x, by = y;
    spots.push_back({bx, by});
    go->setActive(false);
  }
  for (auto [x, y] : spots) {
    EXPECT_LT(x, 51 - 5);
    EXPECT_LT(y, 51 - 5);
    EXPECT_LE(std::abs(x - spots[0].first) + std::abs(y - spots[0].second), 2);
  }
  // And the rim is darker than the middle.
  makeBall(1, turns[0]);
  EXPECT_LT(luma(pixel(tex(), 98, 51)), luma(centre()) * 0.8f);
}

TEST_F(BallTest, EdgeIsAntialiasedAndOutsideIsClear) {
  makeBall(2);
  const Texture& t = tex();
  EXPECT_EQ(pixel(t, 0, 0).a, 0);
  EXPECT_EQ(pixel(t, t.width() - 1, t.height() - 1).a, 0);
  EXPECT_EQ(centre().a, 1);
  // Coverage adds up to the disc; the soft pixels form a one-pixel ring, not a blur.
  double coverage = 0;
  int partial = 0;
  for (int y = 0; y < t.height(); ++y)
    for (int x = 0; x < t.width(); ++x) {
      float a = pixel(t, x, y).a;
      coverage += a;
      if (a > 0 && a < 1) ++partial;
    }
  const double r = 50, perimeter = 2 * kPi * r;
  EXPECT_NEAR(coverage, kPi * r * r, kPi * r * r * 0.01);
  EXPECT_GT(partial, perimeter * 0.6);
  EXPECT_LT(partial, perimeter * 1.5);
}

}  // namespace
}  // namespace rl::art::testing
