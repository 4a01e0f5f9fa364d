/*
 * Hands a component's enabled state, delayed calls and routines to the engine, which keeps the
 * queues and runs them during its frame. Cancelling and stopping just mark entries, and the engine
 * erases marked entries after its own passes, so a running callback may cancel itself or others
 * without shifting the vector being walked.
 */
#include "platform/engine/Component.h"

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace rl::engine {

Component::~Component() {
  if (object_) object_->engine().unregisterComponent(this);
}

Engine& Component::engine() const { return object_->engine(); }

void Component::setEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  engine().setEnabledState(this, on);
}

bool Component::isActiveAndEnabled() const { return enabled_ && object_ && object_->activeInHierarchy(); }

void Component::invoke(const std::string& name, double delaySeconds, std::function<void()> fn) {
  invokeRepeating(name, delaySeconds, 0, std::move(fn));
}

void Component::invokeRepeating(const std::string& name, double delaySeconds, double rateSeconds,
                                std::function<void()> fn) {
  Engine& e = engine();
  auto ns = [](double s) { return static_cast<int64_t>(s * 1e9 + (s >= 0 ? 0.5 : -0.5)); };
  // A rate of zero or less means a single call, which is what invoke passes.
  int64_t repeat = rateSeconds > 0 ? ns(rateSeconds) : 0;
  e.delayed_.push_back({lifeCell(), this, name, e.timeNs() + ns(delaySeconds), repeat, e.seq_++, std::move(fn)});
}

void Component::cancelInvoke(const std::string& name) {
  for (auto& d : engine().delayed_)
    if (d.comp == this && d.name == name) d.cancelled = true;
}

void Component::cancelInvoke() {
  for (auto& d : engine().delayed_)
    if (d.comp == this) d.cancelled = true;
}

bool Component::isInvoking(const std::string& name) const {
  for (auto& d : engine().delayed_)
    if (d.comp == this && d.name == name && !d.cancelled && *d.owner) return true;
  return false;
}

RoutineId Component::startRoutine(Routine routine) {
  if (!routine.valid()) return 0;
  Engine& e = engine();
  RoutineId id = e.nextRoutine_++;
  // Taken before the move below empties the local routine. The slot is stored before resuming, so
  // the first segment can already be stopped, and it may start further routines.
  auto h = routine.handle();
  e.routines_.push_back({id, lifeCell(), this, std::move(routine)});
  h.resume();  // the first segment runs now
  return id;
}

void Component::stopRoutine(RoutineId id) {
  for (auto& r : engine().routines_)
    if (r.id == id && r.comp == this) r.stopped = true;
}

void Component::stopAllRoutines() {
  for (auto& r : engine().routines_)
    if (r.comp == this) r.stopped = true;
}

}  // namespace rl::engine
