#pragma once
// One room host's calls to the lobby, in the order the host makes them, off the host's thread:
// on PostgreSQL each is a round trip, and the host's other rooms must not wait for it. A call
// whose answer the host needs hands it back through a queue the host drains on its own thread,
// where the request carries on. A lobby that answers at once (the in-process one) is called
// inline instead, answer and all.

#include <functional>
#include <memory>
#include <utility>

#include "server/common/OrderedWorker.h"
#include "server/room/LobbyDirectory.h"

namespace rl::server {

class LobbyWorker {
 public:
  LobbyWorker(LobbyDirectory& lobby, bool inlineCalls);
  ~LobbyWorker() { stop(); }
  LobbyWorker(const LobbyWorker&) = delete;
  LobbyWorker& operator=(const LobbyWorker&) = delete;

  // After every call posted before it; nothing comes back.
  void post(std::function<void(LobbyDirectory&)> call);
  // The same; `then` gets the answer on the thread that calls drain() (inline: at once).
  template <typename T>
  void ask(std::function<T(LobbyDirectory&)> call, std::function<void(T)> then) {
    if (inline_) return then(run<T>(call));
    worker_->post([this, call = std::move(call), then = std::move(then)]() mutable -> std::function<void()> {
      auto answer = std::make_shared<T>(run<T>(call, lobby_));
      return [then = std::move(then), answer] { then(std::move(*answer)); };
    });
  }
  // The host's thread: the answers that came back, in the order they were asked.
  void drain();
  // Makes the calls still queued, then ends the thread; answers not yet drained are dropped.
  void stop();

 private:
  template <typename T>
  T run(std::function<T(LobbyDirectory&)>& call) {
    return run<T>(call, lobby_);
  }
  template <typename T>
  static T run(std::function<T(LobbyDirectory&)>& call, LobbyDirectory& l) {
    try {
      return call(l);
    } catch (const std::exception& e) {
      logFailure(e.what());
      return T{};  // no listing, no holder: as if the lobby knew nothing
    }
  }
  static void logFailure(const char* what);

  LobbyDirectory& lobby_;
  const bool inline_;
  std::unique_ptr<OrderedWorker> worker_;  // none when calls are inline
};

}  // namespace rl::server
