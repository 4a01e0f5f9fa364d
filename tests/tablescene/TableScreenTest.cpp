// The table and its overlay on landscape screens from 4:3 to 21:9: everything in view, the
// table clear of the top bar and of the side columns.
#include "TableFixture.h"
#include "platform/engine/Camera.h"
#include "platform/engine/ui/Image.h"
#include "platform/physics/Table.h"
#include "scenes/TableLayout.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"
#include "table/TableArt.h"

namespace rl::testing {
namespace {

// A screen rectangle in pixels, origin at the bottom left.
struct Box {
  float x0, y0, x1, y1;
  bool inside(const Box& o, float slack = 0.5f) const {
    return x0 >= o.x0 - slack && x1 <= o.x1 + slack && y0 >= o.y0 - slack && y1 <= o.y1 + slack;
  }
  bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "[" << b.x0 << ", " << b.y0 << " .. " << b.x1 << ", " << b.y1 << "]";
}

class TableScreenTest : public TableTest {
 protected:
  engine::GameObject& object(const std::string& name) {
    engine::GameObject* g = engine.activeScene().find(name, true);
    EXPECT_NE(g, nullptr) << name;
    return *g;
  }
  // Where a rectangle of this size centred on the object lands on the screen.
  Box onScreen(engine::GameObject& g, Vector2 size, float centreX) {
    engine::Camera* cam = engine.cameraForLayer(g.layer);
    Vector3 s = g.lossyScale(), p = g.position();
    p.x = centreX;
    Vector3 a = cam->worldToScreenPoint({p.x - size.x * s.x * 0.5f, p.y - size.y * s.y * 0.5f, p.z});
    Vector3 b = cam->worldToScreenPoint({p.x + size.x * s.x * 0.5f, p.y + size.y * s.y * 0.5f, p.z});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  }
  Box imageOnScreen(const std::string& name) {
    engine::GameObject& g = object(name);
    return onScreen(g, g.getComponent<engine::Image>()->size, g.position().x);
  }
  Box circleOnScreen(const std::string& name) {
    engine::GameObject& g = object(name);
    float d = 2 * g.hitArea.radius;
    return onScreen(g, {d, d}, g.position().x);
  }
};

TEST_F(TableScreenTest, TableAndControlsFitEveryLandscapeShape) {
  struct Case {
    int w, h;
  };
  for (Case c : {Case{1440, 1080}, Case{1620, 1080}, Case{1728, 1080}, Case{1920, 1080}, Case{2340, 1080},
                 Case{2160, 1080}, Case{2520, 1080}}) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    backend.setScreenSize(c.w, c.h);
    scenes::startOfflineFrame(engine);
    frames(60);  // the power bar has slid in
    const Box screen{0, 0, static_cast<float>(c.w), static_cast<float>(c.h)};
    const Box bar = imageOnScreen("TopBar");
    EXPECT_TRUE(bar.inside(screen)) << bar;
    const Box below{0, 0, screen.x1, bar.y0};  // the screen under the top bar

    const Box table = imageOnScreen("Rails"), rail = imageOnScreen("Rail");
    EXPECT_TRUE(table.inside(below)) << table;
    EXPECT_TRUE(rail.inside(below)) << rail;
    for (int k = 1; k <= 6; ++k) {
      Box call = circleOnScreen("CallPocket" + std::to_string(k));
      EXPECT_TRUE(call.inside(below)) << k << " " << call;
    }
    // The side columns stay beside the table and its rail.
    const Box slot = imageOnScreen("Slot"), spin = imageOnScreen("CueSpinSmall"), wheel = imageOnScreen("WheelBack"),
              banner = imageOnScreen("YouWonMessage");
    for (const Box& b : {slot, spin, wheel, banner}) EXPECT_TRUE(b.inside(below)) << b;
    for (const Box& b : {slot, spin, wheel}) {
      EXPECT_FALSE(b.overlaps(table)) << b;
      EXPECT_FALSE(b.overlaps(rail)) << b;
    }

    // The top bar's tiles, the Menu button, the prize and the bubble on either player's side,
    // side by side. The bubble as it opens for each speaker; the prize's text at its widest.
    const Box ring1 = imageOnScreen("AvatarClock1"), ring2 = imageOnScreen("AvatarClock2"),
              menu = imageOnScreen("MenuButton");
    auto* clock = sceneRef<GameControllerScript>().get();
    auto bubbleFor = [&](int speaker) {
      clock->dropMessages();
      clock->currentImage = speaker;
      clock->showMessage(StaticStrings::youAreBreaking);
      frames(20);  // fully open
      return imageOnScreen("MessageBubble");
    };
    const Box bubbleAt1 = bubbleFor(1), bubbleAt2 = bubbleFor(2);
    engine::GameObject& prizeText = object("PrizeText");
    EXPECT_EQ(prizeText.getComponent<engine::Text>()->text, "Practice");
    const float textHigh = prizeText.getComponent<engine::Text>()->fontSize * 1.2f;
    const Box prize = onScreen(prizeText, {scenes::layout::kPrizeTextWidth, textHigh},
                               prizeText.position().x + scenes::layout::kPrizeTextWidth * 0.5f),
              coin = imageOnScreen("PrizeCoin");
    for (const Box& b : {ring1, ring2, menu, bubbleAt1, bubbleAt2, prize, coin}) EXPECT_TRUE(b.inside(bar)) << b;
    EXPECT_FALSE(menu.overlaps(ring1));
    for (const Box& b : {bubbleAt1, bubbleAt2}) {
      EXPECT_FALSE(b.overlaps(ring1)) << b;
      EXPECT_FALSE(b.overlaps(ring2)) << b;
      EXPECT_FALSE(b.overlaps(menu)) << b;
      EXPECT_FALSE(b.overlaps(prize)) << b << " over the prize " << prize;
      EXPECT_FALSE(b.overlaps(coin)) << b << " over the coin " << coin;
    }
    EXPECT_LT(bubbleAt1.x0 - ring1.x1, bubbleAt2.x0 - ring1.x1) << "player 1's bubble is the nearer to player 1";
    // Both rows of pocketed balls (5.55 of the display's units from its centre) end short of
    // the rings.
    engine::GameObject& rows = object("PottedBalls");
    const Box rowsBox = onScreen(rows, {2 * 5.55f, 0.5f}, rows.position().x);
    EXPECT_FALSE(rowsBox.overlaps(ring1)) << rowsBox;
    EXPECT_FALSE(rowsBox.overlaps(ring2)) << rowsBox;
    EXPECT_EQ(engine.qualityLevel(), 5);
  }
}

}  // namespace
}  // namespace rl::testing

namespace rl::testing {
namespace {

// Each pocket's drawn opening is its capture circle: a ball whose centre is just inside it drops,
// one resting just outside it (on the mouth's axis, towards the bed) is drawn with its centre on
// the cloth, above the pocket's rim.
TEST_F(TableScreenTest, PocketOpeningsAreTheCaptureCircles) {
  scenes::startOfflineFrame(engine);
  frames(2);
  physics::World world;
  const physics::Table table = physics::buildStandardTable(world);
  const double captureR = table.geometry.captureRadius;
  engine::GameObject& cloth = object("Cloth");
  const auto* clothImg = cloth.getComponent<engine::Image>();
  const Vector3 clothAt = cloth.position();
  const Vector2 clothHalf{clothImg->size.x * cloth.lossyScale().x * 0.5f,
                          clothImg->size.y * cloth.lossyScale().y * 0.5f};
  auto onCloth = [&](Vector2 p) {
    return std::abs(p.x - clothAt.x) < clothHalf.x && std::abs(p.y - clothAt.y) < clothHalf.y;
  };
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k + 1);
    engine::GameObject& hole = object("Pocket" + std::to_string(k + 1) + "Hole");
    engine::GameObject& rim = object("Pocket" + std::to_string(k + 1));
    const auto* holeImg = hole.getComponent<engine::Image>();
    const Vector2 drawn{hole.position().x, hole.position().y};
    const float drawnR = holeImg->size.x * hole.lossyScale().x * 0.5f * art::kPocketHoleEdge;
    const physics::Vec3 c = table.pocketCentres[static_cast<size_t>(k)];
    EXPECT_NEAR(drawn.x, c.x, 2e-3);
    EXPECT_NEAR(drawn.y, c.y, 2e-3);
    EXPECT_NEAR(drawnR, captureR, 2e-3);
    EXPECT_GT(holeImg->sortingOrder, clothImg->sortingOrder);
    EXPECT_LT(rim.getComponent<engine::Image>()->sortingOrder, clothImg->sortingOrder);

    // Along the mouth's axis, into the bed.
    const bool side = k == 1 || k == 4;
    const double sx = clothAt.x > c.x ? 1 : -1, sy = clothAt.y > c.y ? 1 : -1;
    const physics::Vec3 axis = side ? physics::Vec3{0, sy, 0} : physics::Vec3{sx, sy, 0}.normalized();
    for (double d : {captureR - 0.005, captureR + 0.005}) {
      const bool inside = d < captureR;
      const physics::Vec3 at = c + axis * d;
      const Vector2 p{static_cast<float>(at.x), static_cast<float>(at.y)};
      const float fromDrawn = (p - drawn).magnitude();
      EXPECT_EQ(fromDrawn < drawnR, inside) << d;
      if (!inside) {
        EXPECT_TRUE(onCloth(p)) << d;
      }
      // And the physics: the ball over the opening drops, the other stays.
      physics::World w;
      const physics::Table t = physics::buildStandardTable(w);
      physics::addTableBall(w, t.geometry, "Ball8", {at.x, at.y, t.geometry.ballZ});
      bool dropped = false;
      for (int i = 0; i < 4; ++i) {
        w.step();
        for (const physics::Contact& n : w.notifications()) dropped |= n.kind == physics::EventKind::TriggerEnter;
      }
      EXPECT_EQ(dropped, inside) << d;
    }
  }
}

}  // namespace
}  // namespace rl::testing
