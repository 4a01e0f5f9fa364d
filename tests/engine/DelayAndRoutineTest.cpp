// Delayed calls by name and routines against game time.
#include "EngineFixture.h"

namespace rl::engine::testing {
namespace {

TEST_F(EngineTest, CancelledDelayedCallsNeverRun) {
  Probe* p = probe();
  std::vector<std::string> ran;
  // The name "a" is used twice on purpose, with different delays, so one cancel has to find both
  // calls while "b", due at the same moment as the first, stays.
  p->invoke("a", 0.05, [&] { ran.push_back("a"); });
  p->invoke("b", 0.05, [&] { ran.push_back("b"); });
  p->invoke("a", 0.10, [&] { ran.push_back("a2"); });
  p->cancelInvoke("a");  // both calls named "a" go
  EXPECT_FALSE(p->isInvoking("a"));
  EXPECT_TRUE(p->isInvoking("b"));
  // Twenty frames of 16 ms make 320 ms, well past the latest due time of 0.10 s, so a call that
  // had survived the cancel would show up in ran.
  frames(20);
  EXPECT_EQ(ran, std::vector<std::string>{"b"});

  p->invoke("c", 0.05, [&] { ran.push_back("c"); });
  p->invokeRepeating("d", 0.0, 0.05, [&] { ran.push_back("d"); });
  // Without a name every pending call of the component goes, single and repeating alike, even "d"
  // with its delay of zero, since no frame has passed to run it.
  p->cancelInvoke();
  frames(20);
  EXPECT_EQ(ran, std::vector<std::string>{"b"});
}

TEST_F(EngineTest, DelayedCallsRunWhenDueInDueOrderAndDieWithTheirObject) {
  Probe* p = probe();
  std::vector<std::pair<std::string, double>> ran;
  // Registered first but due second, so the result tells due order from registration order.
  p->invoke("late", 0.1, [&] { ran.emplace_back("late", engine.time()); });
  p->invoke("early", 0.05, [&] { ran.emplace_back("early", engine.time()); });
  frames(10);  // 160 ms
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_EQ(ran[0].first, "early");
  EXPECT_GE(ran[0].second, 0.05);
  // A call runs on the first frame at or after its due time, so it is late by less than one frame:
  // 0.05 s falls due on frame 4, at 64 ms.
  EXPECT_LT(ran[0].second, 0.05 + 0.016);
  EXPECT_GE(ran[1].second, 0.1);

  int repeats = 0;
  Probe* q = probe("q");
  q->invokeRepeating("tick", 0, 0.032, [&] {
    if (++repeats == 3) q->cancelInvoke("tick");  // a call may cancel itself
  });
  frames(20);
  EXPECT_EQ(repeats, 3);

  int orphan = 0;
  Probe* r = probe("r");
  r->invoke("x", 0.02, [&] { ++orphan; });
  engine.destroy(&r->gameObject());
  frames(5);
  EXPECT_EQ(orphan, 0);
}

// The coroutine keeps marks and e as references, so both must outlive the routine; seconds is
// copied into it.
Routine waitThenMark(double seconds, std::vector<double>& marks, Engine& e) {
  marks.push_back(e.time());
  co_await WaitForSeconds{seconds};
  marks.push_back(e.time());
  co_await WaitForFrame{};
  marks.push_back(e.time());
}

TEST_F(EngineTest, RoutineResumesOnFirstFrameAtOrAfterItsWaitInGameTime) {
  struct Case {
    double scale;
    double firstFrameRealSeconds;
  };
  // 16 ms frames: 0.2 s of game time is reached on frame 13 (208 ms) at scale 1 and on
  // frame 25 (400 ms real) at scale 0.5.
  for (Case c : {Case{1.0, 0.208}, Case{0.5, 0.400}}) {
    SCOPED_TRACE(c.scale);
    engine.setTimeScale(c.scale);
    // The engine's clocks run on from one case to the next, so both game and real time are
    // measured from here.
    double start = engine.time();
    double realStart = engine.realtimeSinceStartup();
    std::vector<double> marks;
    Probe* p = probe();
    double resumedReal = -1;
    p->startRoutine(waitThenMark(0.2, marks, engine));
    // The limit of 60 frames makes a routine that never resumes fail the assertion below instead
    // of looping forever.
    for (int i = 0; i < 60 && marks.size() < 2; ++i) {
      engine.frame();
      if (marks.size() == 2) resumedReal = engine.realtimeSinceStartup() - realStart;
    }
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_GE(marks[1] - start, 0.2 - 1e-9);
    EXPECT_LT(marks[1] - start, 0.2 + 0.016 * c.scale);
    EXPECT_NEAR(resumedReal, c.firstFrameRealSeconds, 1e-9);
    engine.frame();
    EXPECT_EQ(marks.size(), 3u);  // one frame later
    engine.destroy(&p->gameObject());
    engine.frame();
  }
}

Routine countFrames(int& n) {
  for (;;) {
    ++n;
    co_await WaitForFrame{};
  }
}

TEST_F(EngineTest, RoutinesStopWhenStoppedDeactivatedOrDestroyed) {
  Probe* p = probe();
  int a = 0, b = 0;
  RoutineId ida = p->startRoutine(countFrames(a));
  p->startRoutine(countFrames(b));
  EXPECT_EQ(a, 1);  // the first segment runs at once
  frames(3);
  EXPECT_EQ(a, 4);
  p->stopRoutine(ida);
  frames(3);
  EXPECT_EQ(a, 4);
  // One from the start plus three from each of the two runs of frames: stopping a leaves b's
  // routine going.
  EXPECT_EQ(b, 7);
  p->gameObject().setActive(false);
  frames(3);
  EXPECT_EQ(b, 7);

  Probe* q = probe("q");
  int c = 0;
  q->startRoutine(countFrames(c));
  engine.destroy(&q->gameObject());
  frames(3);
  EXPECT_EQ(c, 1);

  Probe* w = probe("w");
  bool flag = false, resumed = false;
  // The flags come in as parameters, not captures: the closure dies at the end of this statement,
  // while parameters live on in the suspended coroutine.
  w->startRoutine([](bool& f, bool& r) -> Routine {
    co_await WaitUntil{[&f] { return f; }};
    r = true;
  }(flag, resumed));
  frames(3);
  EXPECT_FALSE(resumed);
  flag = true;
  engine.frame();
  EXPECT_TRUE(resumed);
}

}  // namespace
}  // namespace rl::engine::testing
