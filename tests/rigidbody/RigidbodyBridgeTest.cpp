// The billiards world inside the loop: objects follow bodies, notifications reach components
// with the other side's tag, after the step that produced them.
#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/rigidbody/PhysicsWorld.h"
#include "platform/rigidbody/Rigidbody.h"
#include "platform/rigidbody/StaticColliders.h"

namespace rl::rigidbody {
namespace {

using namespace rl::engine;

// Writes each callback as one line of text, so a test can compare order, count and the other
// side's tag in a single check. A hit also carries the other object's name, or "-" when the
// contact has no object behind it.
struct Listener : Component {
  std::vector<std::string> log;
  void onTriggerEnter(const ContactInfo& c) override { log.push_back("enter " + c.otherTag); }
  void onTriggerExit(const ContactInfo& c) override { log.push_back("exit " + c.otherTag); }
  void onCollisionEnter(const ContactInfo& c) override {
    log.push_back("hit " + c.otherTag + (c.other ? " " + c.other->name : std::string(" -")));
  }
};

class BridgeTest : public ::testing::Test {
 protected:
  NullBackend backend{1280, 720, 3'125'000};  // one fixed step per frame
  Engine engine{backend};
  PhysicsWorld* world = nullptr;
  void SetUp() override { world = engine.createObject("Physics")->addComponent<PhysicsWorld>(); }
  // The tag, layer and position are set before the Rigidbody is added, and the Listener sits on
  // the same object, so the log found through gameObject() belongs to this body.
  Rigidbody* ball(const std::string& name, const std::string& tag, Vector3 at) {
    GameObject* g = engine.createObject(name);
    g->tag = tag;
    g->layer = 8;
    g->localPosition = at;
    g->addComponent<Listener>();
    return g->addComponent<Rigidbody>();
  }
  void run(int frames) {
    for (int i = 0; i < frames; ++i) engine.frame();
  }
};

TEST_F(BridgeTest, CollisionBeginReachesBothBallsWithTheOtherTag) {
  Rigidbody* cue = ball("Cue", "WhiteBall", {-2, 0, -0.24f});
  Rigidbody* obj = ball("Object", "Ball3", {0, 0, -0.24f});
  cue->setVelocity({6, 0, 0});
  run(200);
  auto* a = cue->gameObject().getComponent<Listener>();
  auto* b = obj->gameObject().getComponent<Listener>();
  // Calling front() on an empty vector is undefined, so the test has to stop here if no hit
  // arrived. Only the first entry is compared, which leaves later contacts free to vary.
  ASSERT_FALSE(a->log.empty());
  EXPECT_EQ(a->log.front(), "hit Ball3 Object");
  EXPECT_EQ(b->log.front(), "hit WhiteBall Cue");
  // The objects follow their bodies: the object ball took the pace and moved on.
  EXPECT_GT(obj->gameObject().position().x, 0.5f);
  EXPECT_FLOAT_EQ(obj->gameObject().position().z, -0.24f);
}

TEST_F(BridgeTest, TriggerEnterAndExitReachTheTriggerAndTheBall) {
  GameObject* pot = engine.createObject("Pocket");
  pot->tag = "Pot2";
  pot->localPosition = {1, 0, -0.24f};
  auto* potLog = pot->addComponent<Listener>();
  auto* trig = pot->addComponent<CylinderTrigger>();
  trig->radius = 0.1f;
  Rigidbody* b = ball("Ball", "Ball5", {-0.5f, 0, -0.24f});
  b->setVelocity({5, 0, 0});
  run(300);
  // The whole log is compared, so a repeated enter, a missing exit or the wrong order fails. The
  // ball starts 1.5 units short of the trigger's centre and must pass right through within the 300
  // frames.
  EXPECT_EQ(potLog->log, (std::vector<std::string>{"enter Ball5", "exit Ball5"}));
  EXPECT_EQ(b->gameObject().getComponent<Listener>()->log, (std::vector<std::string>{"enter Pot2", "exit Pot2"}));
}

TEST_F(BridgeTest, FrozenZKeepsItsHeightAndMovedObjectsMoveTheirBodies) {
  Rigidbody* b = ball("Cue", "WhiteBall", {0, 0, -0.24f});
  // The push has a strong downward part and acts off centre. The height must hold against it while
  // the x part still moves the ball.
  b->addForceAtPosition({0.5f, 0.2f, -0.8f}, b->position() + Vector3{0, 0, -0.1f});
  run(50);
  EXPECT_FLOAT_EQ(b->position().z, -0.24f);
  EXPECT_GT(b->position().x, 0.1f);

  // Both velocities are cleared so that the step after the move doesn't carry the ball off the
  // spot being checked.
  b->setVelocity({});
  b->setAngularVelocity({});
  b->gameObject().setPosition({3, -1, -0.24f});  // game code drags the ball in hand
  run(1);
  EXPECT_NEAR(b->position().x, 3, 1e-5);
  EXPECT_NEAR(b->position().y, -1, 1e-5);
}

TEST_F(BridgeTest, SphereCastFindsTheNearestBallAndCanIgnoreTriggers) {
  ball("Near", "Ball1", {1, 0, -0.24f});
  ball("Far", "Ball2", {3, 0, -0.24f});
  GameObject* pot = engine.createObject("Pocket");
  pot->tag = "Pot1";
  // Lies between the cast's start at x = -1 and the near ball at x = 1, so it is the first thing
  // met unless triggers are left out.
  pot->localPosition = {0.5f, 0, -0.24f};
  pot->addComponent<CylinderTrigger>()->radius = 0.05f;
  engine.frame();
  auto withTriggers = world->sphereCast({-1, 0, -0.24f}, {1, 0, 0}, 0.19f, 10);
  ASSERT_TRUE(withTriggers);
  EXPECT_TRUE(withTriggers->isTrigger);
  EXPECT_EQ(withTriggers->tag, "Pot1");
  auto solid = world->sphereCast({-1, 0, -0.24f}, {1, 0, 0}, 0.19f, 10, 0xffffffffu, false);
  ASSERT_TRUE(solid);
  EXPECT_EQ(solid->tag, "Ball1");
  ASSERT_TRUE(solid->object);
  EXPECT_EQ(solid->object->name, "Near");
  // The centres are 2 apart, and the cast stops when the two spheres touch: 2 - (0.19 + 0.19) =
  // 1.62.
  EXPECT_NEAR(solid->distance, 2 - 0.38f, 1e-3);
}

TEST_F(BridgeTest, ObjectsOfAnUnloadedSceneLeaveNoDanglingBodies) {
  engine.defineScene("Table", [](Scene& s) {
    s.create("Physics")->addComponent<PhysicsWorld>();
    GameObject* g = s.create("Cue");
    g->localPosition = {0, 0, -0.24f};
    // The body is still moving when its scene is replaced, and the frames run afterwards would
    // step it again if it had stayed behind.
    g->addComponent<Rigidbody>()->setVelocity({3, 0, 0});
  });
  engine.defineScene("Menu", [](Scene& s) { s.create("Title"); });
  engine.loadScene("Table");
  run(10);
  engine.loadScene("Menu");
  run(10);
  EXPECT_EQ(engine.physics(), nullptr);  // the table's world went with its scene
}

}  // namespace
}  // namespace rl::rigidbody
