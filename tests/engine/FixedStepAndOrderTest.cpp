// The loop's phases in their written order, and fixed steps counted against game time.
#include "EngineFixture.h"
#include "platform/engine/Animation.h"

namespace rl::engine::testing {
namespace {

// Stands in for the physics world and writes into the same log as the component callbacks, so the
// log shows how they interleave. The pointers log and engine have no initial value and must be set
// before the first step.
struct RecordingPhysics : PhysicsStepper {
  std::vector<std::string>* log;
  Engine* engine;
  std::function<void()> deliver;
  void step(double) override { log->push_back("physics " + std::to_string(engine->fixedTicks())); }
  void dispatchNotifications() override {
    log->push_back("notify " + std::to_string(engine->fixedTicks()));
    // Runs after the "notify" line is written, so contacts a test delivers here appear behind it
    // in the log.
    if (deliver) deliver();
  }
};

TEST_F(EngineTest, LongFrameRunsEveryFixedStepInOrderWithPhysicsBetween) {
  std::vector<std::string> log;
  RecordingPhysics phys;
  phys.log = &log;
  phys.engine = &engine;
  engine.setPhysics(&phys);
  Probe* a = probe("a");
  Probe* b = probe("b");
  std::vector<double> stepTimes;
  a->onFixed = [&] {
    log.push_back("fixed a " + std::to_string(engine.fixedTicks()));
    stepTimes.push_back(engine.time());
  };
  b->onFixed = [&] { log.push_back("fixed b " + std::to_string(engine.fixedTicks())); };
  engine.frame();  // starts; 16 ms = 5 whole steps of 3.125 ms
  EXPECT_EQ(engine.fixedTicks(), 5);
  log.clear();
  stepTimes.clear();
  // 66 ms divided by 3.125 ms is 21.12, so 21 whole steps are due in all; five have run, which
  // leaves 16 for this frame.
  backend.setFrameDeltaNs(50 * kMs);  // one long frame: 66 ms in all, 21 steps so far
  engine.frame();
  EXPECT_EQ(engine.fixedTicks(), 21);
  // Four entries a step: two fixed updates, the physics step and its notifications.
  ASSERT_EQ(log.size(), 16u * 4);
  for (int i = 0; i < 16; ++i) {
    // Numbering starts at 6 because the first frame ran steps 1 to 5, and the tick count already
    // includes the step in progress when the callbacks read it.
    std::string t = std::to_string(6 + i);
    EXPECT_EQ(log[static_cast<size_t>(4 * i)], "fixed a " + t);
    EXPECT_EQ(log[static_cast<size_t>(4 * i + 1)], "fixed b " + t);
    EXPECT_EQ(log[static_cast<size_t>(4 * i + 2)], "physics " + t);
    EXPECT_EQ(log[static_cast<size_t>(4 * i + 3)], "notify " + t);
    // Inside a step, time reads the step's own time.
    EXPECT_DOUBLE_EQ(stepTimes[static_cast<size_t>(i)], (6 + i) * 0.003125);
  }
  // After the steps, time goes back to the frame's own time: the last step stood at 21 * 3.125 =
  // 65.625 ms, the frame at 66 ms.
  EXPECT_DOUBLE_EQ(engine.time(), 0.066);

  // Time scale 0 stops the steps; a stalled frame counts as at most the cap.
  engine.setTimeScale(0);
  engine.frame();
  EXPECT_EQ(engine.fixedTicks(), 21);
  engine.setTimeScale(1);
  // Ten seconds of stall are cut to 250 ms, and 250 / 3.125 gives the 80 steps expected below.
  backend.setFrameDeltaNs(10'000 * kMs);
  engine.frame();
  EXPECT_EQ(engine.fixedTicks(), 21 + 80);  // 250 ms
}

TEST_F(EngineTest, FramePhasesRunInTheWrittenOrder) {
  std::vector<std::string> log;
  RecordingPhysics phys;
  phys.log = &log;
  phys.engine = &engine;
  engine.setPhysics(&phys);
  backend.setFrameDeltaNs(3'125'000);  // exactly one fixed step per frame

  GameObject* go = engine.createObject("target");
  // With the camera below, this square covers 100 by 100 pixels around the screen centre, where
  // the press at (640, 360) lands.
  go->hitArea = HitArea::rect(100, 100);
  auto* cam = engine.createObject("cam")->addComponent<Camera>();
  cam->orthographicSize = 360;  // one unit per pixel, origin at the screen centre
  Probe* p = go->addComponent<Probe>();
  auto* anim = go->addComponent<Animation>();
  // The clip lasts 1 ms, less than the 3.125 ms frame, so it starts and ends within the one frame
  // under test.
  anim->addClip({"blink",
                 0.001f,
                 false,
                 {{AnimProperty::Scale, "", {AnimKey::vec(0, {1, 1, 1}), AnimKey::vec(0.001f, {2, 2, 2})}}},
                 [&] { log.push_back("animation end"); }});
  Probe* doomed = probe("doomed");
  doomed->onDestroyed = [&] { log.push_back("destroy"); };

  p->onStart = [&] { log.push_back("start"); };
  p->onUpdate = [&] { log.push_back("update"); };
  p->onFixed = [&] { log.push_back("fixed"); };
  p->down = [&](const PointerEvent&) { log.push_back("pointer down"); };
  p->trigger = [&](const ContactInfo&) { log.push_back("trigger"); };
  // Sent from inside the physics notifications, which is why "trigger" comes straight after
  // "notify 1" and before the update.
  phys.deliver = [&] { engine.notifyTriggerEnter(*go, {}); };
  // A delay of zero does not run the call here; it waits for its own phase, after the updates.
  p->invoke("call", 0, [&] { log.push_back("delayed call"); });
  // The first segment runs at once, before the frame, so the routine waits first and logs only
  // when the loop resumes it. The log is passed as a parameter because a capture would die with
  // the temporary closure.
  p->startRoutine([](std::vector<std::string>& l) -> Routine {
    co_await WaitForFrame{};
    l.push_back("routine");
  }(log));
  engine.addPump([&] { log.push_back("pump"); });
  anim->play("blink");
  engine.input().push(InputEvent::down(0, {640, 360}));
  // The tiny delay makes the destruction fall due within the coming frame. With no delay, a
  // destroy outside a frame takes effect at once and "destroy" would lead the log.
  engine.destroy(&doomed->gameObject(), 0.0001);

  engine.frame();
  // The pointer press comes ahead of "start": input is handed out before components that are new
  // this frame are started.
  std::vector<std::string> expected = {"pointer down", "start",   "fixed",         "physics 1",
                                       "notify 1",     "trigger", "update",        "delayed call",
                                       "routine",      "pump",    "animation end", "destroy"};
  EXPECT_EQ(log, expected);
}

TEST_F(EngineTest, ExecutionOrderDecidesWithinAPhaseThenCreationOrder) {
  struct Late : Probe {
    int executionOrder() const override { return 10; }
  };
  struct Early : Probe {
    int executionOrder() const override { return -10; }
  };
  std::vector<std::string> log;
  // Creation order is the reverse of execution order for late and early, so creation order alone
  // would give late, first, second, early. The two plain probes share one execution order and fall
  // back on creation order.
  auto* late = engine.createObject("late")->addComponent<Late>();
  auto* first = probe("first");
  auto* second = probe("second");
  auto* early = engine.createObject("early")->addComponent<Early>();
  late->onUpdate = [&] { log.push_back("late"); };
  first->onUpdate = [&] { log.push_back("first"); };
  second->onUpdate = [&] { log.push_back("second"); };
  early->onUpdate = [&] { log.push_back("early"); };
  engine.frame();
  EXPECT_EQ(log, (std::vector<std::string>{"early", "first", "second", "late"}));
}

}  // namespace
}  // namespace rl::engine::testing

namespace rl::engine::testing {
namespace {

// The loop calls only classes that have a step or frame callback of their own; it must still
// find every way such a class can declare one, and keep the phase order among them.
struct Hidden : Component {
  std::vector<std::string>* log = nullptr;

 private:
  // Private overrides are still reached by a virtual call through Component, but outside code may
  // not name them, so a check that relies on naming the member would miss this class.
  void fixedUpdate() override { log->push_back("hidden fixed"); }
  void update() override { log->push_back("hidden update"); }
};
struct StepBase : Component {
  std::vector<std::string>* log = nullptr;

 protected:
  void fixedUpdate() override { log->push_back("inherited fixed"); }
};
// Declares nothing itself; its step callback comes only from the base class, where it is
// protected.
struct Inherited : StepBase {};
struct Overloaded : Component {
  std::vector<std::string>* log = nullptr;
  void update() override { log->push_back("overloaded update"); }
  // The second overload makes the bare name update ambiguous, so finding the callback by name
  // alone is not enough.
  void update(int) {}
};
struct EarlyHidden : Hidden {
  int executionOrder() const override { return -5; }
};
// Has neither a step nor a frame callback, yet its start must still run: leaving a class out of
// the per-frame calls must not leave it out of starting.
struct Quiet : Component {
  int starts = 0;
  void start() override { ++starts; }
};

TEST_F(EngineTest, EveryClassWithItsOwnCallbackIsCalledHoweverItDeclaresIt) {
  backend.setFrameDeltaNs(3'125'000);  // one fixed step per frame
  std::vector<std::string> log;
  auto* quiet = engine.createObject("quiet")->addComponent<Quiet>();
  engine.createObject("hidden")->addComponent<Hidden>()->log = &log;
  engine.createObject("quiet2")->addComponent<Quiet>();
  engine.createObject("inherited")->addComponent<Inherited>()->log = &log;
  engine.createObject("overloaded")->addComponent<Overloaded>()->log = &log;
  auto* early = engine.createObject("early")->addComponent<EarlyHidden>();
  early->log = &log;
  early->gameObject().name = "early";
  engine.frame();
  // The early one is a Hidden too, and logs under that name.
  EXPECT_EQ(log, (std::vector<std::string>{"hidden fixed", "hidden fixed", "inherited fixed", "hidden update",
                                           "hidden update", "overloaded update"}));
  EXPECT_EQ(quiet->starts, 1);
  log.clear();
  // Disabling removes this component from both phases, so one "hidden fixed" and one "hidden
  // update" disappear while the plain Hidden goes on.
  early->setEnabled(false);
  engine.frame();
  EXPECT_EQ(log, (std::vector<std::string>{"hidden fixed", "inherited fixed", "hidden update", "overloaded update"}));
  EXPECT_EQ(quiet->starts, 1) << "a start runs once";
}

TEST_F(EngineTest, ComponentsThatNeverStartedStartOnceActiveOrGoQuietly) {
  std::vector<std::string> log;
  GameObject* off = engine.createObject("off");
  // Switched off before the component is added, so the probe is never active until setActive(true)
  // below.
  off->setActive(false);
  Probe* waiting = off->addComponent<Probe>();
  waiting->onStart = [&] { log.push_back("waiting start"); };
  waiting->onUpdate = [&] { log.push_back("waiting update"); };
  Probe* gone = probe("gone");
  gone->onStart = [&] { log.push_back("gone start"); };
  engine.destroy(&gone->gameObject());  // outside a frame: at once, before it ever started
  frames(3);
  EXPECT_TRUE(log.empty());
  off->setActive(true);
  // The first of these frames gives the start and an update, the second only an update.
  frames(2);
  EXPECT_EQ(log, (std::vector<std::string>{"waiting start", "waiting update", "waiting update"}));
}

}  // namespace
}  // namespace rl::engine::testing
