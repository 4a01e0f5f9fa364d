#pragma once
// One room host's escrow calls, in the order the host makes them, off the host's thread: each is
// a store transaction, and no host loop waits for one. Answers come back through a queue the
// host drains on its own thread. In order, so a frame's settlement never overtakes its opening.
// The referee's judgements run on a worker of their own, so a long shot holds up no payment.

#include <functional>
#include <string>
#include <utility>

#include "server/common/OrderedWorker.h"

namespace rl::server {

class StakeWorker {
 public:
  explicit StakeWorker(std::string name) : worker_(std::move(name)) {}

  // `call` on the worker (an exception is logged and reads as false); `then` with its answer on
  // the thread that calls drain().
  void ask(std::function<bool()> call, std::function<void(bool)> then);
  // `work` on the worker; what it returns (if anything) on the thread that calls drain().
  void run(std::function<std::function<void()>()> work) { worker_.post(std::move(work)); }
  void drain() { worker_.drain(); }
  // Makes the calls still queued (a result that came in is paid), then ends the thread.
  void stop() { worker_.stop(); }

 private:
  OrderedWorker worker_;
};

}  // namespace rl::server
