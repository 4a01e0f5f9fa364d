#include "DatagramProxy.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <vector>

namespace rl::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Way = DatagramProxy::Way;

// One end of the test's traffic: numbered datagrams out, the numbers that came in back.
struct Udp {
  Udp() {
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = at(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Udp() { ::close(fd); }
  static sockaddr_in at(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }
  void send(const sockaddr_in& to, std::uint32_t n) {
    ::sendto(fd, &n, sizeof n, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  // What arrives until `quiet` passes with nothing; the last sender is kept in `from`, the time
  // the first came in `firstAt`.
  std::vector<std::uint32_t> receive(std::chrono::milliseconds quiet = 200ms) {
    std::vector<std::uint32_t> got;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, static_cast<int>(quiet.count())) > 0) {
      std::uint32_t n = 0;
      socklen_t len = sizeof from;
      if (::recvfrom(fd, &n, sizeof n, 0, reinterpret_cast<sockaddr*>(&from), &len) != sizeof n) continue;
      if (got.empty()) firstAt = Clock::now();
      got.push_back(n);
    }
    return got;
  }
  int fd = -1;
  std::uint16_t port = 0;
  sockaddr_in from{};
  Clock::time_point firstAt;
};

std::vector<std::uint32_t> numbers(std::uint32_t count) {
  std::vector<std::uint32_t> v(count);
  for (std::uint32_t i = 0; i < count; ++i) v[i] = i;
  return v;
}

// Each control does what it says, each way on its own.
TEST(DatagramProxy, EachControlShapesItsOwnWay) {
  struct Case {
    const char* name;
    DatagramProxy::Conditions toTarget, fromTarget;
    std::size_t expectUp, expectDown;  // datagrams of the 40 sent each way that arrive
    bool upInOrder;
  };
  DatagramProxy::Conditions plain, outage, duplicate, reorder;
  outage.outage = true;
  duplicate.duplicate = 1;
  reorder.reorder = 0.5;
  const Case cases[] = {
      {"plain", plain, plain, 40, 40, true},
      {"outage to the target", outage, plain, 0, 40, true},
      {"outage from the target", plain, outage, 40, 0, true},
      {"duplicated", duplicate, plain, 80, 40, true},
      {"reordered", reorder, plain, 40, 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Udp target, client;
    DatagramProxy proxy(target.port);
    // The proxy learns the client and the target learns the proxy's upstream from one datagram.
    client.send(Udp::at(proxy.port()), 1000);
    ASSERT_EQ(target.receive(), std::vector<std::uint32_t>{1000});
    proxy.set(Way::ToTarget, c.toTarget);
    proxy.set(Way::FromTarget, c.fromTarget);
    for (std::uint32_t i = 0; i < 40; ++i) {
      client.send(Udp::at(proxy.port()), i);
      target.send(target.from, i);
    }
    const auto up = target.receive(), down = client.receive();
    EXPECT_EQ(up.size(), c.expectUp);
    EXPECT_EQ(down.size(), c.expectDown);
    EXPECT_EQ(std::set<std::uint32_t>(up.begin(), up.end()).size(), std::min<std::size_t>(c.expectUp, 40));
    if (c.upInOrder) {
      EXPECT_TRUE(std::is_sorted(up.begin(), up.end()));
    } else {
      EXPECT_FALSE(std::is_sorted(up.begin(), up.end()));
    }
    EXPECT_EQ(proxy.clients(), 1u);
  }
}

// The same seed loses the same datagrams; the delay holds each back at least that long.
TEST(DatagramProxy, LossFollowsTheSeedAndTheDelayHoldsBack) {
  std::vector<std::vector<std::uint32_t>> runs;
  for (std::uint32_t seed : {5u, 5u, 6u}) {
    Udp target, client;
    DatagramProxy proxy(target.port, seed);
    DatagramProxy::Conditions lossy;
    lossy.loss = 0.5;
    proxy.set(lossy);
    for (std::uint32_t n : numbers(100)) client.send(Udp::at(proxy.port()), n);
    runs.push_back(target.receive());
    EXPECT_GT(runs.back().size(), 20u);
    EXPECT_LT(runs.back().size(), 80u);
  }
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_NE(runs[0], runs[2]);

  Udp target, client;
  DatagramProxy proxy(target.port);
  proxy.setRoundTrip(200ms);
  const auto sent = Clock::now();
  client.send(Udp::at(proxy.port()), 7);
  ASSERT_EQ(target.receive(), std::vector<std::uint32_t>{7});
  EXPECT_GE(target.firstAt - sent, 100ms);  // never early; late only on a loaded machine
}

}  // namespace
}  // namespace rl::testing
