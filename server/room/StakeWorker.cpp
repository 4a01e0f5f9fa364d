/*
 * Wraps an escrow call for the ordered worker: its answer is captured in a second closure, which
 * the worker hands back for the draining thread to run.
 */
#include "server/room/StakeWorker.h"

#include <spdlog/spdlog.h>

#include <exception>

namespace rl::server {

void StakeWorker::ask(std::function<bool()> call, std::function<void(bool)> then) {
  worker_.post([call = std::move(call), then = std::move(then)]() mutable -> std::function<void()> {
    // Stays false if the call throws, so `then` still runs and is told of a failure.
    bool answer = false;
    try {
      answer = call();
    } catch (const std::exception& e) {
      spdlog::warn("escrow: call failed: {}", e.what());
    }
    return [then = std::move(then), answer] { then(answer); };
  });
}

}  // namespace rl::server
