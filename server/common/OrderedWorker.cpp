/*
 * Runs posted calls one at a time on a single thread and hands their follow-ups back to the owner.
 * post() queues a call, loop() runs it and puts what it returns in done_, and drain() runs those
 * on the owner's thread. mutex_ guards the queue and stopping_, doneMutex_ the results.
 */
#include "server/common/OrderedWorker.h"

#include <pthread.h>
#include <spdlog/spdlog.h>

#include <exception>
#include <utility>

namespace rl::server {

// thread_ is the last member declared, so the mutexes, queues and flags that loop() uses exist
// before the thread starts.
OrderedWorker::OrderedWorker(std::string name) : name_(std::move(name)), thread_([this] { loop(); }) {
  // Named, so top -H and /proc/<pid>/task show what each worker costs (Linux keeps 15 bytes).
  pthread_setname_np(thread_.native_handle(), name_.substr(0, 15).c_str());
}

void OrderedWorker::post(std::function<std::function<void()>()> work) {
  {
    std::lock_guard g(mutex_);
    if (stopping_) return;
    calls_.push_back([this, work = std::move(work)]() mutable {
      std::function<void()> then;
      try {
        then = work();
      } catch (const std::exception& e) {
        spdlog::warn("{}: call failed: {}", name_, e.what());
      }
      if (!then) return;
      std::lock_guard d(doneMutex_);
      done_.push_back(std::move(then));
    });
  }
  wake_.notify_one();
}

void OrderedWorker::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !calls_.empty(); });
    if (calls_.empty()) return;  // stopping, and nothing left to call
    auto call = std::move(calls_.front());
    calls_.pop_front();
    lock.unlock();
    call();
    lock.lock();
  }
}

void OrderedWorker::drain() {
  std::deque<std::function<void()>> answers;
  {
    std::lock_guard g(doneMutex_);
    // Swapped out so the answers run unlocked: one may call post() or drain() itself, and the
    // worker can go on adding results.
    answers.swap(done_);
  }
  for (auto& a : answers) a();
}

void OrderedWorker::stop() {
  {
    std::lock_guard g(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  std::lock_guard g(doneMutex_);
  done_.clear();
}

}  // namespace rl::server
