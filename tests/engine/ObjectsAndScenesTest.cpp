// Scenes, objects, handles and the component life cycle.
#include "EngineFixture.h"

namespace rl::engine::testing {
namespace {

// Covers handles to an object and to a component across a scene change, next to an object that is
// carried over.
TEST_F(EngineTest, HandlesReadEmptyOnceTheirSceneIsUnloadedButSurvivorsStay) {
  Ref<GameObject> sceneObj;
  Ref<Probe> sceneComp;
  Ref<GameObject> survivor;
  int destroyed = 0;
  // The builder runs when the scene is loaded, not here, so the handles stay empty until
  // loadScene.
  engine.defineScene("A", [&](Scene& s) {
    GameObject* o = s.create("table");
    sceneObj = o;
    sceneComp = o->addComponent<Probe>();
    sceneComp->onDestroyed = [&] { ++destroyed; };
    GameObject* keep = s.create("manager");
    // Keeps the object and what hangs below it: the child created under it afterwards is still
    // found once scene B is active.
    engine.dontDestroyOnLoad(keep);
    survivor = keep;
    s.create("child", keep);
  });
  engine.defineScene("B", [](Scene& s) { s.create("menu"); });
  // Outside a frame the load happens at once, so the handles can be checked without running one.
  engine.loadScene("A");
  ASSERT_TRUE(sceneObj);
  EXPECT_EQ(engine.find("table"), sceneObj.get());
  engine.frame();

  // A load asked for during a frame happens at its end.
  sceneComp->onUpdate = [&] { engine.loadScene("B"); };
  engine.frame();
  EXPECT_EQ(engine.activeScene().name(), "B");
  EXPECT_FALSE(sceneObj);
  EXPECT_FALSE(sceneComp);
  EXPECT_EQ(sceneComp.get(), nullptr);
  // Unloading the scene runs onDestroy on its components, and exactly once.
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(engine.find("table"), nullptr);
  ASSERT_TRUE(survivor);
  EXPECT_NE(survivor->findChild("child"), nullptr);
  EXPECT_NE(engine.find("manager/child"), nullptr);
  EXPECT_NE(engine.find("menu"), nullptr);
}

TEST_F(EngineTest, DestroyedObjectsGoAtTheFrameEndWithTheirChildren) {
  GameObject* parent = engine.createObject("parent");
  GameObject* child = engine.createObject("child", parent);
  // A handle to the child, though only the parent gets destroyed, to show that the removal covers
  // the subtree.
  Ref<GameObject> c = child;
  Probe* p = probe("killer");
  bool seenAfterDestroy = true;
  p->onUpdate = [&] {
    engine.destroy(parent);
    // Turns false as soon as the child's handle reads empty or the parent can no longer be found,
    // still inside the same callback.
    seenAfterDestroy = c && engine.find("parent") != nullptr;
  };
  engine.frame();
  // The callback holds a plain pointer to the parent, which is freed by now, so it must not run in
  // the frames below.
  p->onUpdate = nullptr;
  EXPECT_TRUE(c == nullptr);
  EXPECT_FALSE(seenAfterDestroy);  // marked at once, freed at the end of the frame

  GameObject* later = engine.createObject("later");
  Ref<GameObject> l = later;
  engine.destroy(later, 0.1);
  // Five frames are 80 ms, short of the 0.1 s delay; three more make 128 ms and pass it.
  frames(5);
  EXPECT_TRUE(l);
  frames(3);
  EXPECT_FALSE(l);
}

TEST_F(EngineTest, FindsByNameAndTagOnlyActiveObjects) {
  GameObject* a = engine.createObject("Ball1");
  a->tag = "Ball";
  GameObject* b = engine.createObject("Ball2");
  b->tag = "Ball";
  GameObject* hidden = engine.createObject("Ball3");
  hidden->tag = "Ball";
  hidden->setActive(false);
  EXPECT_EQ(engine.findAllWithTag("Ball").size(), 2u);
  // With several matches the one created first is returned.
  EXPECT_EQ(engine.findWithTag("Ball"), a);
  EXPECT_EQ(engine.find("Ball3"), nullptr);
  // Passing true makes the scene's search include inactive objects, which the engine-wide find
  // leaves out.
  EXPECT_EQ(engine.activeScene().find("Ball3", true), hidden);
}

TEST_F(EngineTest, InstantiateBuildsFromATemplateAndWakesAfterTheBuild) {
  // Records what awake saw: 7 means the template had finished, 0 that awake ran as soon as the
  // component was added, and -1 that it never ran.
  struct Settable : Probe {
    int value = 0;
    int seenAtAwake = -1;
    void awake() override { seenAtAwake = value; }
  };
  Prefab prefab{"ball", [](GameObject& g) {
                  g.addComponent<Settable>()->value = 7;
                  g.tag = "Ball";
                }};
  GameObject* parent = engine.createObject("rack");
  parent->localPosition = {1, 0, 0};
  // The position given is in world space. With the parent at x = 1, a world x of 3 becomes a local
  // x of 2.
  GameObject* g = engine.instantiate(prefab, {3, 2, -0.24f}, Quaternion::eulerZ(90), parent);
  EXPECT_EQ(g->name, "ball");
  EXPECT_EQ(g->parent(), parent);
  EXPECT_NEAR(g->position().x, 3, 1e-5);
  EXPECT_NEAR(g->localPosition.x, 2, 1e-5);
  EXPECT_NEAR(g->rotationZ(), 90, 1e-3);
  EXPECT_EQ(g->getComponent<Settable>()->seenAtAwake, 7);
}

TEST_F(EngineTest, ActivationDrivesEnableDisableAndDelaysAwakeOfInactiveObjects) {
  std::vector<std::string> log;
  // The log pointer has no initial value, so it must be set before the object first becomes
  // active.
  struct Life : Component {
    std::vector<std::string>* log;
    void awake() override { log->push_back("awake"); }
    void onEnable() override { log->push_back("enable"); }
    void onDisable() override { log->push_back("disable"); }
    void start() override { log->push_back("start"); }
  };
  GameObject* parent = engine.createObject("parent");
  GameObject* child = engine.createObject("child", parent);
  parent->setActive(false);
  auto* l = child->addComponent<Life>();
  l->log = &log;  // awake is deferred while the parent is inactive, so the log is set in time
  EXPECT_TRUE(log.empty());
  engine.frame();
  EXPECT_TRUE(log.empty());
  parent->setActive(true);
  // Activation runs awake and onEnable at once, without a frame; start waits for the next frame.
  EXPECT_EQ(log, (std::vector<std::string>{"awake", "enable"}));
  engine.frame();
  // Switching the component off and on repeats disable and enable but neither awake nor start,
  // which run once in its life. Deactivating the parent then disables it too.
  l->setEnabled(false);
  l->setEnabled(true);
  parent->setActive(false);
  EXPECT_EQ(log, (std::vector<std::string>{"awake", "enable", "start", "disable", "enable", "disable"}));
}

TEST_F(EngineTest, WorldTransformsFollowTheParent) {
  GameObject* p = engine.createObject("p");
  p->localPosition = {10, 0, 0};
  p->localRotation = Quaternion::eulerZ(90);
  p->localScale = {2, 2, 1};
  GameObject* c = engine.createObject("c", p);
  c->localPosition = {1, 0, 0};
  // Scale, then rotation, then translation: (1, 0) doubles to (2, 0), turns by 90 degrees to (0,
  // 2) and moves by (10, 0) to (10, 2).
  EXPECT_NEAR(c->position().x, 10, 1e-5);
  EXPECT_NEAR(c->position().y, 2, 1e-5);
  // The local values are recomputed from the world ones, so the child takes over the former
  // parent's rotation of 90 and scale of 2.
  c->setParent(nullptr);  // keeps its place in the world
  EXPECT_NEAR(c->position().y, 2, 1e-5);
  EXPECT_NEAR(c->rotationZ(), 90, 1e-3);
  EXPECT_NEAR(c->localScale.x, 2, 1e-5);
}

}  // namespace
}  // namespace rl::engine::testing

namespace rl::engine::testing {
namespace {

// Creates, destroys, queues calls and loads scenes from inside running callbacks, where the engine
// is still walking its own lists.
TEST_F(EngineTest, ChangesMadeInsideCallbacksTakeEffectSafely) {
  std::vector<std::string> log;
  Probe* a = probe("a");
  Probe* b = probe("b");
  Probe* spawned = nullptr;
  a->onUpdate = [&] {
    log.push_back("a update");
    if (!spawned) {
      // Created mid-frame: wakes at once, starts next frame before its first update.
      spawned = engine.createObject("spawned")->addComponent<Probe>();
      spawned->onAwake = [&] { log.push_back("spawned awake"); };
      spawned->onStart = [&] { log.push_back("spawned start"); };
      spawned->onUpdate = [&] { log.push_back("spawned update"); };
      engine.destroy(&b->gameObject());  // b runs no more callbacks, though it comes later
    }
  };
  b->onUpdate = [&] { log.push_back("b update"); };
  a->invoke("outer", 0, [&] {
    log.push_back("outer");
    a->invoke("inner", 0, [&] { log.push_back("inner"); });  // due now, but runs next frame
  });
  engine.frame();
  EXPECT_EQ(log, (std::vector<std::string>{"a update", "outer"}));
  log.clear();
  engine.frame();
  // All starts come before all updates, and the spawned object updates after the older one. Its
  // awake is not logged, since it ran before the lambda was set.
  EXPECT_EQ(log, (std::vector<std::string>{"spawned start", "a update", "spawned update", "inner"}));

  // A scene load asked for in a fixed step waits for the end of the frame.
  engine.defineScene("Next", [](Scene& s) { s.create("fresh"); });
  bool loadedMidFrame = false;
  // A 16 ms frame holds several fixed steps, so the same load is asked for more than once. The
  // search after each request, and again in the update, must not find the new scene's object.
  a->onFixed = [&] {
    engine.loadScene("Next");
    loadedMidFrame |= engine.find("fresh") != nullptr;
  };
  a->onUpdate = [&] { loadedMidFrame |= engine.find("fresh") != nullptr; };
  engine.frame();
  EXPECT_FALSE(loadedMidFrame);
  EXPECT_NE(engine.find("fresh"), nullptr);
}

}  // namespace
}  // namespace rl::engine::testing
