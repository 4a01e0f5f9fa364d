/*
 * Runs lobby calls at once on the caller's thread or in turn on a worker's, as fixed at
 * construction; either way a call that throws does not reach whoever posted it.
 */
#include "server/room/LobbyWorker.h"

#include <spdlog/spdlog.h>

namespace rl::server {

LobbyWorker::LobbyWorker(LobbyDirectory& lobby, bool inlineCalls) : lobby_(lobby), inline_(inlineCalls) {
  if (!inline_) worker_ = std::make_unique<OrderedWorker>("lobby");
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
  worker_->post([this, call = std::move(call)]() -> std::function<void()> {
    call(lobby_);  // a throw is the worker's to log
    // Empty, as a post has no answer for drain() to deliver.
    return {};
  });
}

void LobbyWorker::drain() {
  if (worker_) worker_->drain();
}

void LobbyWorker::stop() {
  if (worker_) worker_->stop();
}

}  // namespace rl::server
