/*
 * Lets a test build an engine, hang lambdas on its components and step the loop one frame at a
 * time without a window. The fixture owns a backend that advances 16 ms a frame and the engine
 * built on it. Tests add probes, fill in the callbacks they care about, then call frame() or
 * frames(n) and look at what was recorded.
 */
#pragma once
// An engine on the null backend with a hand-set frame length, and a component whose
// callbacks are lambdas, for driving the loop by hand.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"

namespace rl::engine::testing {

struct Probe : Component {
  // An unset callback is simply skipped: calling an empty std::function would throw, so each
  // override tests its own first.
  std::function<void()> onAwake, onStart, onUpdate, onFixed, onDestroyed;
  std::function<void(const PointerEvent&)> down, drag;
  std::function<void(const PointerEvent&, bool)> up;
  std::function<void(const ContactInfo&)> trigger, collision;
  void awake() override {
    if (onAwake) onAwake();
  }
  void start() override {
    if (onStart) onStart();
  }
  void update() override {
    if (onUpdate) onUpdate();
  }
  void fixedUpdate() override {
    if (onFixed) onFixed();
  }
  void onDestroy() override {
    if (onDestroyed) onDestroyed();
  }
  void onPointerDown(const PointerEvent& e) override {
    if (down) down(e);
  }
  void onPointerDrag(const PointerEvent& e) override {
    if (drag) drag(e);
  }
  void onPointerUp(const PointerEvent& e, bool over) override {
    if (up) up(e, over);
  }
  void onTriggerEnter(const ContactInfo& c) override {
    if (trigger) trigger(c);
  }
  void onCollisionEnter(const ContactInfo& c) override {
    if (collision) collision(c);
  }
};

class EngineTest : public ::testing::Test {
 protected:
  static constexpr int64_t kMs = 1'000'000;
  // Must stay declared before engine, which is constructed from it and has to be destroyed first.
  NullBackend backend{1280, 720, 16 * kMs};
  Engine engine{backend};

  // Each call makes a new object, so two probes never share one, even under the same name.
  Probe* probe(const std::string& name = "probe") { return engine.createObject(name)->addComponent<Probe>(); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame();
  }
};

}  // namespace rl::engine::testing
