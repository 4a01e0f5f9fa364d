/*
 * Runs one thread that receives, delays and resends UDP datagrams between a client and a server on
 * loopback. The constructor opens the listening socket and learns its port before it starts the
 * thread; from then on run() alone uses the sockets, the client list and the queue, until the
 * destructor has joined it. Both directions pass through schedule(), which drops a datagram or
 * queues it with a due time. Other threads see only atomics and the fixed port.
 */
#pragma once
// A bad network in a thread: datagrams to port() go on to the target port on loopback, and the
// replies come back, each late by a one-way delay with jitter, or lost. Every sender gets its
// own upstream socket, so the target sees one peer per sender as it would without the relay.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <queue>
#include <random>
#include <thread>
#include <vector>

namespace rl::testing {

class UdpRelay {
 public:
  struct Conditions {
    std::chrono::milliseconds oneWay{0}, jitter{0};  // delay of each datagram: oneWay ± jitter
    double loss = 0;                                 // chance that a datagram is dropped, each way
  };

  UdpRelay(std::uint16_t targetPort, Conditions c, std::uint32_t seed = 7) : c_(c), loss_(c.loss), rng_(seed) {
    target_ = loopback(targetPort);
    listen_ = bound();
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~UdpRelay() {
    // The join comes before the closes, because run() uses these sockets until it sees stop_.
    stop_ = true;
    thread_.join();
    ::close(listen_);
    for (auto& cl : clients_) ::close(cl.upstream);
  }
  UdpRelay(const UdpRelay&) = delete;
  UdpRelay& operator=(const UdpRelay&) = delete;

  std::uint16_t port() const { return port_; }
  void setLoss(double loss) { loss_ = loss; }  // from now on, each way
  long forwarded() const { return forwarded_; }
  long dropped() const { return dropped_; }

 private:
  using Clock = std::chrono::steady_clock;
  struct Client {
    sockaddr_in from;
    int upstream;
  };
  struct Pending {
    Clock::time_point due;
    int fd;
    sockaddr_in to;
    std::vector<std::uint8_t> bytes;
    // With std::greater this makes priority_queue a min-heap, so top() is the datagram due first.
    bool operator>(const Pending& o) const { return due > o.due; }
  };

  static sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }
  static int bound() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
  }
  static bool same(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
  }

  void schedule(int fd, const sockaddr_in& to, const std::uint8_t* data, std::size_t size) {
    // The draw lies in [0, 1), so a loss of 0 drops nothing and 1 drops everything. A request and
    // its reply are drawn separately: at 0.1 both get through 81% of the time.
    if (std::uniform_real_distribution<double>(0, 1)(rng_) < loss_) {
      ++dropped_;
      return;
    }
    const auto j = c_.jitter.count();
    // With oneWay 50 and jitter 10 the delay is 40 to 60 ms, so datagrams may overtake each other.
    // A jitter above oneWay can give a due time in the past, and then the datagram goes out in the
    // same pass.
    const auto delay = c_.oneWay + std::chrono::milliseconds(std::uniform_int_distribution<long>(-j, j)(rng_));
    queue_.push({Clock::now() + delay, fd, to, std::vector<std::uint8_t>(data, data + size)});
  }

  void run() {
    std::vector<std::uint8_t> buf(65536);
    while (!stop_) {
      std::vector<pollfd> fds{{listen_, POLLIN, 0}};
      for (auto& cl : clients_) fds.push_back({cl.upstream, POLLIN, 0});
      int wait = 5;
      // The wait ends when the next datagram is due, but after 5 ms at the latest, so stop_ is
      // noticed.
      if (!queue_.empty())
        wait = static_cast<int>(std::clamp<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(queue_.top().due - Clock::now()).count(), 0, 5));
      ::poll(fds.data(), fds.size(), wait);
      if (fds[0].revents & POLLIN) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(listen_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n > 0) {
          Client* cl = nullptr;
          for (auto& c : clients_)
            if (same(c.from, from)) cl = &c;
          // An appended client isn't in fds until the next pass, so fds[i] still matches
          // clients_[i - 1] below.
          if (!cl) cl = &clients_.emplace_back(Client{from, bound()});
          schedule(cl->upstream, target_, buf.data(), static_cast<std::size_t>(n));
        }
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        ssize_t n = ::recv(fds[i].fd, buf.data(), buf.size(), 0);
        // Replies leave through listen_, so the sender sees them come from port(), the address it
        // wrote to.
        if (n > 0) schedule(listen_, clients_[i - 1].from, buf.data(), static_cast<std::size_t>(n));
      }
      while (!queue_.empty() && queue_.top().due <= Clock::now()) {
        // p refers into the queue, so pop() has to come after the send.
        const Pending& p = queue_.top();
        ::sendto(p.fd, p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&p.to), sizeof p.to);
        ++forwarded_;
        queue_.pop();
      }
    }
  }

  Conditions c_;
  std::atomic<double> loss_;
  std::mt19937 rng_;
  sockaddr_in target_{};
  int listen_ = -1;
  std::uint16_t port_ = 0;
  std::vector<Client> clients_;  // touched by the relay thread only (and the destructor after it)
  std::priority_queue<Pending, std::vector<Pending>, std::greater<>> queue_;
  std::atomic<bool> stop_{false};
  std::atomic<long> forwarded_{0}, dropped_{0};
  std::thread thread_;
};

}  // namespace rl::testing
