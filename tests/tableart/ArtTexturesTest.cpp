// Cue sticks, the guide's ring and wrong-ball marker, and the balls' shadow.
#include <set>

#include "ArtFixture.h"
#include "table/art/CueStickArt.h"
#include "table/art/GuideArt.h"

namespace rl::art::testing {
namespace {

using engine::Texture;

// Opaque rows in column x.
int thicknessAt(const Texture& t, int x) {
  int n = 0;
  for (int y = 0; y < t.height(); ++y) n += pixel(t, x, y).a > 0.5f;
  return n;
}

TEST(CueTexture, EachIndexHasItsOwnLookAndTheSameArgumentsTheSamePixels) {
  const int indices[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 23, 1000};
  std::set<std::vector<uint32_t>> looks;
  for (int i : indices) {
    SCOPED_TRACE(i);
    auto a = cueTexture(i, 600, 24), b = cueTexture(i, 600, 24);
    ASSERT_EQ(a->width(), 600);
    ASSERT_EQ(a->height(), 24);
    EXPECT_EQ(a->pixels(), b->pixels());
    looks.insert(a->pixels());
  }
  EXPECT_EQ(looks.size(), std::size(indices));
}

TEST(CueTexture, LiesAlongXWithTheTipAtTheRightAndTapers) {
  auto t = cueTexture(3, 800, 32);
  int butt = thicknessAt(*t, 20), joint = thicknessAt(*t, 400), tip = thicknessAt(*t, 780);
  EXPECT_GE(butt, 28);
  EXPECT_GT(butt, joint);
  EXPECT_GT(joint, tip);
  EXPECT_LT(tip, 16);
  // Centred on the middle row; clear above and below where it is thinner than the texture.
  for (int x : {20, 400, 780}) EXPECT_EQ(pixel(*t, x, 16).a, 1);
  for (int x : {400, 780}) {
    EXPECT_EQ(pixel(*t, x, 0).a, 0);
    EXPECT_EQ(pixel(*t, x, 31).a, 0);
  }
  // The ferrule, just behind the tip, is the whitest part of the stick.
  EXPECT_GT(luma(pixel(*t, 778, 12)), luma(pixel(*t, 400, 12)));
  // The tip's very end is rounded: thinner than the ferrule.
  EXPECT_LT(thicknessAt(*t, 799), thicknessAt(*t, 775));
}

TEST(GuideArt, RingIsAWhiteOutlineOfTheAskedThickness) {
  struct Case {
    float thickness;
    bool centreFilled;
  };
  for (Case c : {Case{0.1f, false}, Case{0.3f, false}, Case{1.0f, true}}) {
    SCOPED_TRACE(c.thickness);
    auto t = ringTexture(100, c.thickness);
    EXPECT_EQ(pixel(*t, 0, 0).a, 0);
    EXPECT_EQ(pixel(*t, 50, 50).a, c.centreFilled ? 1 : 0);
    // Mid-way through the band on the left, and just inside its inner edge.
    float inner = 49.5f * (1 - c.thickness);
    int mid = static_cast<int>(50 - (49.5f + inner) * 0.5f);
    EXPECT_EQ(pixel(*t, mid, 50), Color::white());
    if (!c.centreFilled) {
      EXPECT_EQ(pixel(*t, static_cast<int>(50 - inner + 2), 50).a, 0);
    }
  }
}

TEST(GuideArt, WrongBallMarkerIsARedCircleWithABar) {
  auto t = wrongBallMarker(100);
  auto red = [&](int x, int y) {
    Color c = pixel(*t, x, y);
    return c.a > 0.99f && c.r > 0.7f && c.g < 0.3f;
  };
  EXPECT_EQ(pixel(*t, 0, 0).a, 0);
  EXPECT_TRUE(red(50, 50));  // the bar crosses the middle
  EXPECT_TRUE(red(33, 33));
  EXPECT_TRUE(red(50, 8));  // the ring, top and left
  EXPECT_TRUE(red(8, 50));
  EXPECT_EQ(pixel(*t, 68, 32).a, 0);  // inside the ring, off the bar
  EXPECT_EQ(pixel(*t, 32, 68).a, 0);
}

TEST(GuideArt, ShadowIsDarkestInTheMiddleAndLongerAlongTheLight) {
  auto t = ballShadow(64);
  auto alpha = [&](int x, int y) { return pixel(*t, x, y).a; };
  EXPECT_GT(alpha(32, 32), 0.9f);
  EXPECT_GT(alpha(32, 32), alpha(32, 12));
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(pixel(*t, 32, 32).r, 0);
  // Along the diagonal from top left to bottom right it reaches farther than across it.
  EXPECT_GT(alpha(44, 44), alpha(44, 20) + 0.1f);
}

}  // namespace
}  // namespace rl::art::testing
