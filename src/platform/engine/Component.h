#pragma once
// Components: behaviour attached to a scene object, driven by the engine's callbacks.

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"
#include "platform/math/Vector.h"

namespace rl::engine {

class GameObject;
class Engine;

// A touch or mouse press as a component under the pointer sees it. Screen positions are
// in pixels with the origin at the bottom left.
struct PointerEvent {
  int fingerId = 0;
  Vector2 screenPosition;
  Vector2 delta;  // movement since the previous frame, pixels
};

// The other side of a trigger or collision notification.
struct ContactInfo {
  Ref<GameObject> other;  // may be empty for a collider without a scene object
  std::string otherTag;
  Vector3 point;
  Vector3 normal;
  float relativeSpeed = 0;  // units/s along the normal at impact
};

using RoutineId = uint64_t;

class Component : public Object {
 public:
  ~Component() override;

  GameObject& gameObject() const { return *object_; }
  Engine& engine() const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  // Enabled and its object active in the hierarchy.
  bool isActiveAndEnabled() const;

  // Lower runs earlier within each phase; equal orders run in creation order.
  virtual int executionOrder() const { return 0; }
  std::pair<int, uint64_t> executionOrderKey() const { return {order_, seq_}; }

  // Callbacks, all on the main loop.
  virtual void awake() {}
  virtual void onEnable() {}
  virtual void onDisable() {}
  virtual void start() {}
  virtual void update() {}
  virtual void fixedUpdate() {}
  virtual void onDestroy() {}
  virtual void onApplicationPause(bool /*paused*/) {}
  // Touches on the object's hit area: down, every frame while held (drag), up (wherever released).
  virtual void onPointerDown(const PointerEvent&) {}
  virtual void onPointerDrag(const PointerEvent&) {}
  virtual void onPointerUp(const PointerEvent&, bool /*overSameObject*/) {}
  virtual void onTriggerEnter(const ContactInfo&) {}
  virtual void onTriggerExit(const ContactInfo&) {}
  virtual void onCollisionEnter(const ContactInfo&) {}

  // Delayed calls by name. Delays and rates are seconds of game time; a call runs on the
  // first frame at or after its due time. Cancelled with their component.
  void invoke(const std::string& name, double delaySeconds, std::function<void()> fn);
  void invokeRepeating(const std::string& name, double delaySeconds, double rateSeconds, std::function<void()> fn);
  void cancelInvoke(const std::string& name);
  void cancelInvoke();
  bool isInvoking(const std::string& name) const;

  // Routines: the first segment runs now; later segments resume in the frame's routine phase.
  // They stop when stopped, when the object is deactivated and when the component is destroyed.
  RoutineId startRoutine(Routine routine);
  void stopRoutine(RoutineId id);
  void stopAllRoutines();

 private:
  friend class GameObject;
  friend class Engine;
  GameObject* object_ = nullptr;
  uint64_t seq_ = 0;
  int order_ = 0;  // executionOrder() as registered; the destructor cannot call it
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;
  // Whether the class has its own fixedUpdate() / update(); the loop calls only those.
  bool hasFixedUpdate_ = true;
  bool hasUpdate_ = true;
};

namespace detail {
// Whether T, or a class between it and Component, declares the callback. When that cannot be
// told (an override out of reach, overloads), it counts as declared.
template <typename T>
constexpr bool declaresFixedUpdate() {
  if constexpr (requires { &T::fixedUpdate; })
    return !std::is_same_v<decltype(&T::fixedUpdate), void (Component::*)()>;
  else
    return true;
}
template <typename T>
constexpr bool declaresUpdate() {
  if constexpr (requires { &T::update; })
    return !std::is_same_v<decltype(&T::update), void (Component::*)()>;
  else
    return true;
}
}  // namespace detail

}  // namespace rl::engine
