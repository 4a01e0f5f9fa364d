#pragma once
// Authentications waiting for their turn on a room host. A storm of connects is answered first
// come, first served, a bounded number per service pass, so the players already in rooms keep
// their latency while it drains. A connection that goes away before its turn is skipped, and a
// new connection in the same ENet slot never inherits the turn of the one before.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_set>
#include <utility>
#include <vector>

namespace rl::server {

template <typename Request>
class AuthQueue {
 public:
  struct Turn {
    const void* slot;          // the ENet peer
    std::uint64_t connection;  // unique per connection, never reused
    Request request;
  };

  explicit AuthQueue(std::size_t perPass) : perPass_(perPass ? perPass : 1) {}

  void push(const void* slot, std::uint64_t connection, Request request) {
    waiting_.push_back({slot, connection, std::move(request)});
    live_.insert(connection);
  }
  // The connection closed: its turn, if it has one, is dropped.
  void cancel(std::uint64_t connection) { live_.erase(connection); }

  // The next turns, oldest first, at most perPass of them.
  std::vector<Turn> next() {
    std::vector<Turn> out;
    while (!waiting_.empty() && out.size() < perPass_) {
      Turn t = std::move(waiting_.front());
      waiting_.pop_front();
      if (live_.erase(t.connection)) out.push_back(std::move(t));
    }
    return out;
  }
  std::size_t waiting() const { return live_.size(); }

 private:
  std::size_t perPass_;
  std::deque<Turn> waiting_;
  std::unordered_set<std::uint64_t> live_;
};

}  // namespace rl::server
