// Touches reach the object under the pointer through the right camera.
#include "EngineFixture.h"

namespace rl::engine::testing {
namespace {

// Two cameras of equal size look at places 100 units apart, so world x = 0 on layer 0 and x = 100
// on layer 5 fall on the same pixels. The overlay has the greater depth and gets the first claim
// on a touch.
class PointerTest : public EngineTest {
 protected:
  Camera* table = nullptr;
  Camera* overlay = nullptr;
  void SetUp() override {
    GameObject* t = engine.createObject("TableCamera");
    t->localPosition = {0, 0, -10};
    table = t->addComponent<Camera>();
    table->orthographicSize = 3.6f;  // 100 px per unit on 1280 x 720
    table->cullingMask = 1u << 0;
    GameObject* o = engine.createObject("OverlayCamera");
    o->localPosition = {100, 0, -10};
    overlay = o->addComponent<Camera>();
    overlay->orthographicSize = 3.6f;
    overlay->depth = 1;
    overlay->cullingMask = 1u << 5;
  }
  // The hit area is one unit square around the position, which is 100 by 100 pixels under either
  // camera. The layer decides which camera can see it: 0 for the table, 5 for the overlay.
  Probe* target(const std::string& name, Vector3 at, int layer = 0) {
    GameObject* g = engine.createObject(name);
    g->localPosition = at;
    g->layer = layer;
    g->hitArea = HitArea::rect(1, 1);
    return g->addComponent<Probe>();
  }
};

TEST_F(PointerTest, ScreenAndWorldConvertBothWays) {
  // 100 pixels right of and above the centre is one unit each way. The z passed in is the distance
  // from the camera, so 10 in front of z = -10 gives world z = 0.
  Vector3 w = table->screenToWorldPoint({740, 460, 10});
  EXPECT_NEAR(w.x, 1, 1e-5);
  EXPECT_NEAR(w.y, 1, 1e-5);
  EXPECT_NEAR(w.z, 0, 1e-5);
  // Relative to the overlay camera the point is (1, -1), so it lands at 640 + 100 and 360 - 100.
  Vector3 s = overlay->worldToScreenPoint({101, -1, 0});
  EXPECT_NEAR(s.x, 740, 1e-3);
  EXPECT_NEAR(s.y, 260, 1e-3);
}

TEST_F(PointerTest, DownDragUpReachTheComponentUnderThePointerOnly) {
  Probe* left = target("left", {0, 0, 0});
  // On screen left spans x from 590 to 690 and right from 710 to 810, so the move to 770 below
  // really is over right.
  Probe* right = target("right", {1.2f, 0, 0});
  std::vector<std::string> log;
  Vector2 dragDelta;
  bool upOver = false;
  left->down = [&](const PointerEvent&) { log.push_back("left down"); };
  left->drag = [&](const PointerEvent& e) {
    log.push_back("left drag");
    dragDelta += e.delta;
  };
  left->up = [&](const PointerEvent&, bool over) {
    log.push_back("left up");
    upOver = over;
  };
  right->down = [&](const PointerEvent&) { log.push_back("right down"); };
  right->drag = [&](const PointerEvent&) { log.push_back("right drag"); };
  right->up = [&](const PointerEvent&, bool) { log.push_back("right up"); };

  engine.input().push(InputEvent::down(0, {640 + 40, 360}));  // inside left, 0.2 units from right's edge
  engine.frame();
  engine.input().push(InputEvent::move(0, {640 + 50, 360}));
  // Both moves fall in one frame: each gives its own drag event, and their deltas of 10 and 80 add
  // up to the frame's pointer delta of 90.
  engine.input().push(InputEvent::move(0, {640 + 130, 370}));  // onto right: the drag stays with left
  engine.frame();
  EXPECT_FLOAT_EQ(engine.input().pointerDelta().x, 90);
  engine.input().push(InputEvent::up(0, {640 + 130, 370}));
  engine.frame();
  EXPECT_EQ(log, (std::vector<std::string>{"left down", "left drag", "left drag", "left up"}));
  EXPECT_FLOAT_EQ(dragDelta.x, 90);
  EXPECT_FALSE(upOver);  // released over the other object

  // Two fingers press two objects at once.
  log.clear();
  // Finger 0 was lifted above, so only these two count as touches.
  engine.input().push(InputEvent::down(1, {640, 360}));
  engine.input().push(InputEvent::down(2, {640 + 120, 360}));
  engine.frame();
  EXPECT_EQ(log, (std::vector<std::string>{"left down", "right down"}));
  EXPECT_EQ(engine.input().touchCount(), 2);
}

TEST_F(PointerTest, TheTopCameraAndTheTopObjectTakeTheTouch) {
  Probe* tableThing = target("tableThing", {0, 0, 0});
  Probe* button = target("button", {100, 0, 0}, 5);  // on the overlay, over the same pixels
  Probe* under = target("under", {0, 0, 0});
  under->gameObject().localPosition.z = 1;  // farther from the camera than tableThing
  int tableHits = 0, buttonHits = 0, underHits = 0;
  tableThing->down = [&](const PointerEvent&) { ++tableHits; };
  button->down = [&](const PointerEvent&) { ++buttonHits; };
  under->down = [&](const PointerEvent&) { ++underHits; };
  engine.input().push(InputEvent::down(0, {640, 360}));
  // Press and release arrive in the same frame and the press must still be delivered; the release
  // also frees finger 0 for the second press below.
  engine.input().push(InputEvent::up(0, {640, 360}));
  engine.frame();
  EXPECT_EQ(buttonHits, 1);
  EXPECT_EQ(tableHits, 0);
  // With the button inactive the overlay has nothing under the pointer, so the touch passes to the
  // table camera, which picks the nearer of its two objects.
  button->gameObject().setActive(false);
  engine.input().push(InputEvent::down(0, {640, 360}));
  engine.frame();
  EXPECT_EQ(tableHits, 1);
  EXPECT_EQ(underHits, 0);
}

}  // namespace
}  // namespace rl::engine::testing
