#pragma once
// A bad network between a test's clients and a UDP service on loopback. Datagrams sent to port()
// go on to the target port and the replies come back, each way through its own conditions: a
// delay with jitter, loss, reordering, duplication, and an outage that drops everything. Each
// client source port gets its own upstream socket, so the target sees one peer per client as it
// would without the proxy. Conditions can change while it runs; its own thread does the work.
// Every random choice comes from the seed, one generator per direction.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace rl::testing {

class DatagramProxy {
 public:
  enum class Way { ToTarget, FromTarget };
  struct Conditions {
    std::chrono::milliseconds delay{0}, jitter{0};  // each datagram late by delay ± jitter
    double loss = 0;                                // chance a datagram is dropped
    double reorder = 0;                             // chance one is held back by reorderBy, so later ones pass it
    std::chrono::milliseconds reorderBy{30};
    double duplicate = 0;  // chance a second copy follows (late by its own delay)
    bool outage = false;   // drop everything, queued datagrams too
  };
  struct Counts {
    long forwarded = 0, dropped = 0, duplicated = 0, reordered = 0;
  };

  explicit DatagramProxy(std::uint16_t targetPort, std::uint32_t seed = 1);
  ~DatagramProxy();
  DatagramProxy(const DatagramProxy&) = delete;
  DatagramProxy& operator=(const DatagramProxy&) = delete;

  std::uint16_t port() const { return port_; }
  void set(const Conditions& c);  // both ways
  void set(Way way, const Conditions& c);
  Conditions conditions(Way way) const;
  // The link as a whole: a round trip (each way half of it, ± jitter) and loss each way.
  void setRoundTrip(std::chrono::milliseconds rtt, std::chrono::milliseconds jitter = {}, double loss = 0);
  void setOutage(bool on);  // both ways
  void setOutage(Way way, bool on);
  Counts counts(Way way) const;
  std::size_t clients() const { return clients_; }

 private:
  struct Impl;
  void run();
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;  // guards conditions_
  std::array<Conditions, 2> conditions_{};
  std::array<std::atomic<long>, 2> forwarded_{}, dropped_{}, duplicated_{}, reordered_{};
  std::atomic<std::size_t> clients_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace rl::testing
