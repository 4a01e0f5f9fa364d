#pragma once
// The stakes of online frames, for the room service: both stakes go into escrow as a frame
// starts, the whole escrow goes to the winner or back to each player. The escrow is in the store,
// so a daemon that dies mid-frame loses nobody's coins: while it runs it keeps its open frames
// alive, and escrow left untouched for the grace (its daemon stopped or died) is refunded by this
// or any other daemon on the same store.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "server/store/Store.h"

namespace rl::server {

class Escrow {
 public:
  Escrow(Store& store, std::chrono::seconds grace);
  ~Escrow();
  Escrow(const Escrow&) = delete;
  Escrow& operator=(const Escrow&) = delete;

  // Takes `stake` from each player. False when the frame had escrow already (nothing taken
  // twice); LedgerRefused (409 NotEnoughCoins, ...) when either cannot pay, and neither pays.
  bool open(const std::string& frameId, const std::string& player1, const std::string& player2, std::int64_t stake);
  // Each once per frame, whichever daemon asks first; false when nothing of the frame is open.
  bool settle(const std::string& frameId, const std::string& winner);
  bool refund(const std::string& frameId);
  // One pass of what the background thread does: keeps this daemon's frames alive and refunds
  // the stale ones of others. Returns the frames refunded.
  std::size_t sweep();
  const std::string& holder() const { return holder_; }

 private:
  void loop();
  Store& store_;
  const std::chrono::seconds grace_;
  const std::string holder_;  // a fresh name each start: a restarted daemon's old frames go stale
  std::mutex m_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace rl::server
