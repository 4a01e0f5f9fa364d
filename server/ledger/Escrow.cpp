/*
 * Holds the stakes of frames in the store and logs each one opened, paid or refunded. Frames are
 * opened under a random holder id made for this object, and a background thread keeps that id
 * fresh while refunding frames whose holder has gone quiet.
 */
#include "server/ledger/Escrow.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "server/common/Crypto.h"
#include "server/common/Http.h"

namespace rl::server {

// The thread starts at once and reads the other members, so they must be initialised before it.
Escrow::Escrow(Store& store, std::chrono::seconds grace)
    : store_(store), grace_(grace), holder_(randomHex(8)), thread_([this] { loop(); }) {}

Escrow::~Escrow() {
  {
    std::lock_guard lock(m_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool Escrow::open(const std::string& frameId, const std::string& player1, const std::string& player2,
                  std::int64_t stake) {
  bool opened = store_.openEscrow(frameId, {{player1, stake}, {player2, stake}}, holder_);
  if (opened)
    spdlog::info("escrow: frame {} opened, {} each from {} and {}", loggable(frameId), stake, player1, player2);
  return opened;
}

bool Escrow::settle(const std::string& frameId, const std::string& winner) {
  bool paid = store_.settleEscrow(frameId, winner);
  if (paid) spdlog::info("escrow: frame {} paid to {}", loggable(frameId), winner);
  return paid;
}

bool Escrow::refund(const std::string& frameId) {
  bool refunded = store_.refundEscrow(frameId);
  if (refunded) spdlog::info("escrow: frame {} refunded", loggable(frameId));
  return refunded;
}

std::size_t Escrow::sweep() {
  // Refreshing comes first, so a delayed sweep does not find its own frames stale.
  store_.touchEscrow(holder_);
  auto frames = store_.settleStaleEscrow(holder_, grace_.count());
  for (const auto& f : frames) spdlog::warn("escrow: frame {} had no result and no live daemon; refunded", loggable(f));
  return frames.size();
}

// Sweeps at once, then every quarter of the grace time, within limits: 20 s gives 5 s, 120 s gives
// 15 s, 0 gives 250 ms.
void Escrow::loop() {
  // Often enough that a live daemon's frames never look stale to the others.
  const auto every =
      std::clamp<std::chrono::milliseconds>(std::chrono::duration_cast<std::chrono::milliseconds>(grace_) / 4,
                                            std::chrono::milliseconds(250), std::chrono::seconds(15));
  std::unique_lock lock(m_);
  while (!stop_) {
    // Released during the store calls, so the destructor can set stop_ meanwhile; its join still
    // waits for the sweep to end.
    lock.unlock();
    try {
      sweep();
    } catch (const std::exception& e) {
      spdlog::warn("escrow: sweep failed ({}); trying again", e.what());
    }
    lock.lock();
    wake_.wait_for(lock, every, [this] { return stop_; });
  }
}

}  // namespace rl::server
