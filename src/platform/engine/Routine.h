#pragma once
// Routines: C++20 coroutines owned by a component and resumed by the engine at one
// fixed point of the frame, against game time.
//
//   Routine blink() { for (;;) { co_await WaitForSeconds{0.5}; toggle(); } }
//   startRoutine(blink());

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace rl::engine {

// What a suspended routine waits for.
struct RoutineWait {
  enum class Kind { None, Until, Frame, Predicate } kind = Kind::None;
  int64_t dueNs = 0;           // Until: game time (ns) at or after which it resumes
  uint64_t afterFrame = 0;     // Frame: resumes on a frame whose number is greater
  std::function<bool()> pred;  // Predicate: resumes on the first check that returns true
};

class Routine {
 public:
  struct promise_type {
    RoutineWait wait;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() { std::terminate(); }  // game code does not throw
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { destroy(); }

  bool valid() const { return static_cast<bool>(h_); }
  bool done() const { return !h_ || h_.done(); }
  Handle handle() const { return h_; }
  RoutineWait& wait() { return h_.promise().wait; }
  void resume() {
    if (h_ && !h_.done()) h_.resume();
  }

 private:
  void destroy() {
    if (h_) {
      h_.destroy();
      h_ = {};
    }
  }
  Handle h_;
};

// Implemented in Engine.cpp: read the running engine's clock.
int64_t routineNowNs();
uint64_t routineFrame();

// Resume on the first frame whose game time is at or after now + seconds (scaled time).
struct WaitForSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    auto& w = h.promise().wait;
    w.kind = RoutineWait::Kind::Until;
    w.dueNs = routineNowNs() + static_cast<int64_t>(seconds * 1e9 + (seconds >= 0 ? 0.5 : -0.5));
  }
  void await_resume() const noexcept {}
};

// Resume on the next frame.
struct WaitForFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    auto& w = h.promise().wait;
    w.kind = RoutineWait::Kind::Frame;
    w.afterFrame = routineFrame();
  }
  void await_resume() const noexcept {}
};

// Resume on the first routine check (once per frame) at which pred() holds.
struct WaitUntil {
  std::function<bool()> pred;
  bool await_ready() const { return pred(); }
  void await_suspend(Routine::Handle h) {
    auto& w = h.promise().wait;
    w.kind = RoutineWait::Kind::Predicate;
    w.pred = std::move(pred);
  }
  void await_resume() const noexcept {}
};

}  // namespace rl::engine
