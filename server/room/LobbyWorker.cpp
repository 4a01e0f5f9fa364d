#include "server/room/LobbyWorker.h"

#include <spdlog/spdlog.h>

namespace rl::server {

LobbyWorker::LobbyWorker(LobbyDirectory& lobby, bool inlineCalls) : lobby_(lobby), inline_(inlineCalls) {
  if (!inline_) thread_ = std::thread([this] { loop(); });
}

void LobbyWorker::logFailure(const char* what) { spdlog::warn("lobby: call failed: {}", what); }

void LobbyWorker::post(std::function<void(LobbyDirectory&)> call) {
  if (inline_) {
    try {
      call(lobby_);
    } catch (const std::exception& e) {
      logFailure(e.what());
    }
    return;
  }
  {
    std::lock_guard g(mutex_);
    calls_.push_back(std::move(call));
  }
  wake_.notify_one();
}

void LobbyWorker::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !calls_.empty(); });
    if (calls_.empty()) return;  // stopping, and nothing left to call
    auto call = std::move(calls_.front());
    calls_.pop_front();
    lock.unlock();
    try {
      call(lobby_);
    } catch (const std::exception& e) {
      logFailure(e.what());
    }
    lock.lock();
  }
}

void LobbyWorker::drain() {
  std::deque<std::function<void()>> answers;
  {
    std::lock_guard g(doneMutex_);
    answers.swap(done_);
  }
  for (auto& a : answers) a();
}

void LobbyWorker::stop() {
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
