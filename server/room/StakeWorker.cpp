#include "server/room/StakeWorker.h"

#include <spdlog/spdlog.h>

#include <exception>

namespace rl::server {

StakeWorker::StakeWorker() : thread_([this] { loop(); }) {}

void StakeWorker::ask(std::function<bool()> call, std::function<void(bool)> then) {
  {
    std::lock_guard g(mutex_);
    if (stopping_) return;
    calls_.push_back([this, call = std::move(call), then = std::move(then)]() mutable {
      bool answer = false;
      try {
        answer = call();
      } catch (const std::exception& e) {
        spdlog::warn("escrow: call failed: {}", e.what());
      }
      std::lock_guard d(doneMutex_);
      done_.push_back([then = std::move(then), answer] { then(answer); });
    });
  }
  wake_.notify_one();
}

void StakeWorker::run(std::function<std::function<void()>()> work) {
  {
    std::lock_guard g(mutex_);
    if (stopping_) return;
    calls_.push_back([this, work = std::move(work)]() mutable {
      std::function<void()> then;
      try {
        then = work();
      } catch (const std::exception& e) {
        spdlog::warn("room worker: call failed: {}", e.what());
      }
      if (!then) return;
      std::lock_guard d(doneMutex_);
      done_.push_back(std::move(then));
    });
  }
  wake_.notify_one();
}

void StakeWorker::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !calls_.empty(); });
    if (calls_.empty()) return;
    auto call = std::move(calls_.front());
    calls_.pop_front();
    lock.unlock();
    call();
    lock.lock();
  }
}

void StakeWorker::drain() {
  std::deque<std::function<void()>> answers;
  {
    std::lock_guard g(doneMutex_);
    answers.swap(done_);
  }
  for (auto& a : answers) a();
}

void StakeWorker::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard g(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  std::lock_guard g(doneMutex_);
  done_.clear();
}

}  // namespace rl::server
