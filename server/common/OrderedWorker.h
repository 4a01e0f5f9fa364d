#pragma once
// Calls run in the order they were posted, on a thread of their own, so an owner's loop never
// waits on one; what a call hands back runs on the owner's thread when it drains.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace rl::server {

class OrderedWorker {
 public:
  // `name` prefixes the log line of a call that throws.
  explicit OrderedWorker(std::string name);
  ~OrderedWorker() { stop(); }
  OrderedWorker(const OrderedWorker&) = delete;
  OrderedWorker& operator=(const OrderedWorker&) = delete;

  // `work` on the worker, after every call posted before it; what it returns (if anything) on the
  // thread that calls drain(). A call that throws is logged and hands nothing back. Nothing is
  // taken once stopping.
  void post(std::function<std::function<void()>()> work);
  // The owner's thread: what came back, in the order it was posted.
  void drain();
  // Makes the calls still queued, then ends the thread; what they hand back is dropped.
  void stop();

 private:
  void loop();
  const std::string name_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> calls_;
  bool stopping_ = false;
  std::mutex doneMutex_;
  std::deque<std::function<void()>> done_;
  std::thread thread_;
};

}  // namespace rl::server
