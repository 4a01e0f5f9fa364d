#pragma once
// A fixed set of threads draining a bounded queue. A full queue refuses new work at once, so a
// flood waits in no unbounded line and the caller can answer "busy" while it still can.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rl::server {

class WorkerPool {
 public:
  WorkerPool(std::size_t threads, std::size_t maxQueued);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // False when `maxQueued` jobs already wait or the pool has stopped; the job is then not run.
  bool trySubmit(std::function<void()> job);
  // Runs every job already accepted, then joins the threads. Safe to call twice.
  void stop();
  std::size_t waiting() const;  // queued, not yet started
  std::size_t running() const;

 private:
  void work();
  const std::size_t maxQueued_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace rl::server
