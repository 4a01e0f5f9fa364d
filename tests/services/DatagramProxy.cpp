/*
 * Relays UDP datagrams between clients and one loopback target from a single background thread
 * that owns the sockets and the queue. Each pass polls the sockets, copies the conditions under
 * the mutex, gives each datagram read a due time or drops it, then sends what has come due. Other
 * threads reach that loop only through the mutex-guarded conditions and the atomic counters and
 * stop flag, so setters and counts can be called while traffic flows.
 */
#include "DatagramProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <queue>
#include <random>
#include <stdexcept>
#include <vector>

namespace rl::testing {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A non-blocking socket on a free loopback port, with buffers that hold a burst of a few peers.
int boundSocket() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  if (fd < 0) throw std::runtime_error("proxy: no socket");
  int size = 1 << 20;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  sockaddr_in a = loopback(0);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    throw std::runtime_error("proxy: cannot bind");
  }
  return fd;
}

std::uint16_t portOf(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

}  // namespace

// Nothing here is locked: the constructor fills it before the thread starts, and the destructor
// touches it again only after the join.
struct DatagramProxy::Impl {
  struct Client {
    sockaddr_in from;
    int upstream;  // connected to the target
  };
  struct Pending {
    Clock::time_point due;
    std::uint64_t order;  // equal due times leave in arrival order
    Way way;
    std::size_t client;
    std::vector<std::uint8_t> bytes;
    // With std::greater this puts the earliest due time on top of the queue. Of two datagrams due
    // at the same instant with orders 7 and 8, 7 leaves first.
    bool operator>(const Pending& o) const { return due != o.due ? due > o.due : order > o.order; }
  };

  sockaddr_in target{};
  int listen = -1;
  std::vector<Client> clients;  // the proxy thread's alone (and the destructor's, after it)
  std::priority_queue<Pending, std::vector<Pending>, std::greater<>> queue;
  std::array<std::mt19937, 2> rng;
  std::uint64_t order = 0;
};

DatagramProxy::DatagramProxy(std::uint16_t targetPort, std::uint32_t seed) : impl_(std::make_unique<Impl>()) {
  impl_->target = loopback(targetPort);
  impl_->listen = boundSocket();
  // Two differently seeded generators, so the amount of traffic one way does not shift the random
  // draws of the other.
  impl_->rng = {std::mt19937(seed), std::mt19937(seed ^ 0x9e3779b9u)};
  port_ = portOf(impl_->listen);
  // Started last, because run() uses the target, socket and generators at once.
  thread_ = std::thread([this] { run(); });
}

DatagramProxy::~DatagramProxy() {
  // The loop sees the flag after at most one short poll. The sockets are closed only after the
  // join since run() still uses them, and datagrams still queued are discarded.
  stop_ = true;
  thread_.join();
  ::close(impl_->listen);
  for (auto& c : impl_->clients) ::close(c.upstream);
}

void DatagramProxy::set(const Conditions& c) {
  std::lock_guard lock(mutex_);
  conditions_ = {c, c};
}

void DatagramProxy::set(Way way, const Conditions& c) {
  std::lock_guard lock(mutex_);
  conditions_[static_cast<std::size_t>(way)] = c;
}

DatagramProxy::Conditions DatagramProxy::conditions(Way way) const {
  std::lock_guard lock(mutex_);
  return conditions_[static_cast<std::size_t>(way)];
}

void DatagramProxy::setRoundTrip(std::chrono::milliseconds rtt, std::chrono::milliseconds jitter, double loss) {
  std::lock_guard lock(mutex_);
  for (auto& c : conditions_) {
    // Whole milliseconds, so an rtt of 25 gives 12 each way. Reordering, duplication and outage
    // keep their settings.
    c.delay = rtt / 2;
    c.jitter = jitter;
    c.loss = loss;
  }
}

void DatagramProxy::setOutage(bool on) {
  std::lock_guard lock(mutex_);
  for (auto& c : conditions_) c.outage = on;
}

void DatagramProxy::setOutage(Way way, bool on) {
  std::lock_guard lock(mutex_);
  conditions_[static_cast<std::size_t>(way)].outage = on;
}

DatagramProxy::Counts DatagramProxy::counts(Way way) const {
  const auto i = static_cast<std::size_t>(way);
  // The four counters are read one after another, not as one snapshot. A duplicated datagram that
  // gets through adds 1 to duplicated and 2 to forwarded.
  return {forwarded_[i], dropped_[i], duplicated_[i], reordered_[i]};
}

void DatagramProxy::run() {
  Impl& s = *impl_;
  std::vector<std::uint8_t> buf(65536);
  std::vector<pollfd> fds;
  // Rolls the dice for one datagram with the conditions of its way.
  auto schedule = [&](const std::array<Conditions, 2>& now, Way way, std::size_t client, const std::uint8_t* data,
                      std::size_t size) {
    const auto w = static_cast<std::size_t>(way);
    const Conditions& c = now[w];
    auto& rng = s.rng[w];
    // A zero chance draws nothing from the generator, so switching a condition on or off changes
    // which numbers later decisions get.
    auto chance = [&](double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    if (c.outage || chance(c.loss)) {
      ++dropped_[w];
      return;
    }
    const int copies = chance(c.duplicate) ? 2 : 1;
    if (copies == 2) ++duplicated_[w];
    for (int i = 0; i < copies; ++i) {
      const long j = c.jitter.count();
      // Drawn per copy, so the second copy may overtake the first.
      auto delay = c.delay + std::chrono::milliseconds(j > 0 ? std::uniform_int_distribution<long>(-j, j)(rng) : 0);
      if (chance(c.reorder)) {
        delay += c.reorderBy;
        ++reordered_[w];
      }
      // Jitter can exceed the delay: 5 ms with a draw of -10 gives -5, which becomes 0.
      delay = std::max(delay, std::chrono::milliseconds(0));
      s.queue.push({Clock::now() + delay, s.order++, way, client, std::vector<std::uint8_t>(data, data + size)});
    }
  };
  while (!stop_) {
    fds.clear();
    fds.push_back({s.listen, POLLIN, 0});
    for (auto& c : s.clients) fds.push_back({c.upstream, POLLIN, 0});
    int wait = 5;  // also how soon a change of conditions or stop is seen
    if (!s.queue.empty()) {
      // Rounded up, since truncating 0.4 ms to 0 would make poll return at once, over and over,
      // until the datagram is due.
      const auto due = std::chrono::ceil<std::chrono::milliseconds>(s.queue.top().due - Clock::now()).count();
      wait = static_cast<int>(std::clamp<long long>(due, 0, 5));
    }
    ::poll(fds.data(), fds.size(), wait);
    std::array<Conditions, 2> now;
    {
      std::lock_guard lock(mutex_);
      // Copied after the wait, so a change made during it already counts in this pass, and the
      // lock is not held during socket calls.
      now = conditions_;
    }
    if (fds[0].revents & (POLLIN | POLLERR)) {
      for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(s.listen, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        // The socket is non-blocking, so an empty one ends the loop with -1. A length of 0 is a
        // valid empty datagram and is passed on.
        if (n < 0) break;
        // The size stands for "not found"; an unknown sender then gets exactly this index when it
        // is appended.
        std::size_t client = s.clients.size();
        for (std::size_t i = 0; i < s.clients.size(); ++i)
          if (s.clients[i].from.sin_port == from.sin_port && s.clients[i].from.sin_addr.s_addr == from.sin_addr.s_addr)
            client = i;
        if (client == s.clients.size()) {
          const int up = boundSocket();
          ::connect(up, reinterpret_cast<const sockaddr*>(&s.target), sizeof s.target);
          s.clients.push_back({from, up});
          clients_ = s.clients.size();
        }
        schedule(now, Way::ToTarget, client, buf.data(), static_cast<std::size_t>(n));
      }
    }
    // Entry i belongs to client i - 1. Clients added above have no entry yet and are polled from
    // the next pass, hence the bound on fds rather than clients.
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLERR))) continue;
      for (;;) {
        const ssize_t n = ::recv(fds[i].fd, buf.data(), buf.size(), 0);
        if (n < 0) break;
        schedule(now, Way::FromTarget, i - 1, buf.data(), static_cast<std::size_t>(n));
      }
    }
    const auto t = Clock::now();
    while (!s.queue.empty() && s.queue.top().due <= t) {
      const auto& p = s.queue.top();
      const auto w = static_cast<std::size_t>(p.way);
      // Checked again at departure, so an outage also swallows datagrams accepted before it began.
      // Loss is not rolled a second time.
      if (now[w].outage) {
        ++dropped_[w];
      } else if (p.way == Way::ToTarget) {
        ::send(s.clients[p.client].upstream, p.bytes.data(), p.bytes.size(), 0);
        ++forwarded_[w];
      } else {
        const sockaddr_in& to = s.clients[p.client].from;
        ::sendto(s.listen, p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        ++forwarded_[w];
      }
      // Popped last, because p refers to the top element.
      s.queue.pop();
    }
  }
}

}  // namespace rl::testing
