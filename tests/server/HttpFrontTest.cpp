// The HTTP front against hostile clients: slow sockets, connection hoarding, a flood of
// password checks, odd paths. Attack traffic goes to loopback only and stops by itself.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "TestDaemon.h"
#include "platform/services/wire/JsonDepth.h"
#include "server/common/HttpServer.h"

namespace rl::test {
namespace {

struct Tweaked : ::testing::Test {
  std::filesystem::path tmp = std::filesystem::temp_directory_path() / ("rackline-front-" + server::randomHex(6));
  std::unique_ptr<TestDaemon> d;
  void boot(std::function<void(server::Settings&)> tweak) {
    std::filesystem::create_directories(tmp);
    d = std::make_unique<TestDaemon>("sqlite:" + (tmp / "store.db").string(), std::move(tweak));
  }
  void TearDown() override {
    d.reset();
    std::filesystem::remove_all(tmp);
  }
};

using HttpServerLimits = Tweaked;

// Each slow socket sends one header line now and then, never finishing its request: once they
// held every worker and no sign-in got through while they stayed.
TEST_F(HttpServerLimits, SlowSocketsHoldNoWorkerAndAreCutOffAtTheRequestDeadline) {
  boot([](server::Settings& s) {
    s.httpThreads = 2;
    s.httpRequestTimeoutSeconds = 2;
    s.httpIdleTimeoutSeconds = 30;  // the deadline, not idleness, must end them
  });
  constexpr int kSlow = 16;  // eight times the workers
  std::vector<std::unique_ptr<RawSocket>> slow;
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<RawSocket>(d->daemon().httpPort()));
    ASSERT_TRUE(slow.back()->send("POST /account/login/custom HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  }
  std::atomic<int> cut{0};
  std::thread trickle([&] {
    std::vector<bool> gone(kSlow, false);
    for (int round = 0; round < 24 && cut < kSlow; ++round) {  // at most 6 s
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      for (int i = 0; i < kSlow; ++i)
        if (!gone[i] && (!slow[i]->send("X-Slow: " + std::to_string(round) + "\r\n") ||
                         slow[i]->closedWithin(std::chrono::milliseconds(0)))) {
          gone[i] = true;
          ++cut;
        }
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::vector<int> statuses;
  for (int i = 0; i < 3; ++i)
    statuses.push_back(
        d->post("/account/login/custom", {{"customId", "patient-" + std::to_string(i)}, {"createAccount", true}})
            .status);
  int cutWhileSigningIn = cut;
  trickle.join();
  EXPECT_EQ(statuses, std::vector<int>({200, 200, 200}));
  EXPECT_EQ(cutWhileSigningIn, 0) << "the sign-ins came before the deadline";
  EXPECT_EQ(cut, kSlow) << "every slow request is cut off, though it sent a byte every 250 ms";
  EXPECT_GE(d->daemon().http().stats().timedOut, static_cast<std::uint64_t>(kSlow));
}

// One kept-alive client: a blocking socket that sends a request and reads exactly its response.
class KeptAlive {
 public:
  explicit KeptAlive(std::uint16_t port, const std::string& source = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval tv{10, 0};  // a bound on a hang, not a speed check
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in from{}, a{};
    from.sin_family = a.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      closeIt();
  }
  // One GET of the remote settings; its status, 0 when the connection was closed or reset.
  int ask() { return send("GET /config HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") ? response() : 0; }
  ~KeptAlive() { closeIt(); }
  bool send(const std::string& req) {
    return fd_ >= 0 && ::send(fd_, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size());
  }
  // The status of one whole response; 0 when the connection failed, was reset or closed first.
  int response() {
    while (fd_ >= 0) {
      auto end = buf_.find("\r\n\r\n");
      if (end != std::string::npos) {
        auto cl = buf_.find("Content-Length: ");
        if (cl != std::string::npos && cl < end) {
          std::size_t body = std::stoul(buf_.substr(cl + 16));
          if (buf_.size() >= end + 4 + body) {
            int status = std::stoi(buf_.substr(9, 3));
            buf_.erase(0, end + 4 + body);
            return status;
          }
        }
      }
      char b[4096];
      ssize_t n = ::recv(fd_, b, sizeof b, 0);
      if (n <= 0) break;
      buf_.append(b, static_cast<std::size_t>(n));
    }
    closeIt();
    return 0;
  }

 private:
  void closeIt() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
  std::string buf_;
};

// A thousand clients hold their connections open and each asks in turn, all at once: once the
// worker queue was a quarter of that and the rest were told ServerBusy. None may be refused,
// reset or left without an answer, and each keeps its connection. Half of them read a record,
// which the event threads answer themselves, the other half go through the workers.
TEST_F(HttpServerLimits, AThousandKeptAliveClientsAreAllAnswered) {
  constexpr int kThreads = 10, kPerThread = 100, kRounds = 3;
  boot([](server::Settings& s) {
    s.httpConnectionsPerAddress = 2000;
    s.httpThreads = 2;
  });
  auto [id, ticket] = d->guest("reader");
  ASSERT_EQ(d->post("/account/data/update", {{"data", {{"Score", "100"}}}}, ticket).status, 200);
  const std::string readBody = "{}";
  const std::string read = "POST /account/data/get HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + ticket +
                           "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n" + readBody;
  std::atomic<int> ok{0}, connected{0};
  std::vector<std::vector<int>> other(kThreads);
  std::vector<std::vector<std::unique_ptr<KeptAlive>>> all(kThreads);  // open until the end
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      auto& clients = all[t];
      for (int i = 0; i < kPerThread; ++i) clients.push_back(std::make_unique<KeptAlive>(d->daemon().httpPort()));
      ++connected;
      while (connected < kThreads) std::this_thread::yield();  // every connection open before any asks
      const std::string req = "GET /config HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
      for (int r = 0; r < kRounds; ++r) {
        for (std::size_t i = 0; i < clients.size(); ++i) clients[i]->send(i % 2 ? read : req);
        for (auto& c : clients) {
          int status = c->response();
          if (status == 200)
            ++ok;
          else
            other[t].push_back(status);
        }
      }
    });
  for (auto& th : threads) th.join();
  std::vector<int> failed;
  for (auto& o : other) failed.insert(failed.end(), o.begin(), o.end());
  EXPECT_EQ(ok, kThreads * kPerThread * kRounds);
  EXPECT_TRUE(failed.empty()) << failed.size() << " failed, the first with status " << failed.front()
                              << " (0: reset or closed)";
  EXPECT_EQ(d->daemon().http().stats().connections, static_cast<std::size_t>(kThreads * kPerThread))
      << "every client kept its connection";
}

// The connection limit is one over all event threads: the library's own split of it gave each
// thread a share, and a thread the kernel handed more than its share closed connections at once.
TEST_F(HttpServerLimits, TheConnectionLimitHoldsOverAllEventThreads) {
  boot([](server::Settings& s) {
    s.httpMaxConnections = 8;
    s.httpEventThreads = 4;
  });
  std::vector<std::unique_ptr<RawSocket>> open;
  for (int i = 0; i < 12; ++i)
    open.push_back(std::make_unique<RawSocket>(d->daemon().httpPort(), "127.0.5." + std::to_string(1 + i)));
  // The threads accept side by side, so which ones are refused varies; how many may not. Each
  // event thread may let one accept under way pass the limit, no more.
  std::size_t kept = 0;
  for (auto& s : open) kept += s->closedWithin(std::chrono::milliseconds(200)) ? 0 : 1;
  EXPECT_GE(kept, 8u) << "refused within the limit";
  EXPECT_LE(kept, 8u + 3u) << "kept past the limit";
}

// Some forty addresses re-opening connections once held every one of them, and a new address
// was served 6 times in 15. At the cap the source holding most gives up its longest-idle one.
struct ConnectionCap : Tweaked {
  void SetUp() override {
    boot([](server::Settings& s) {
      s.httpMaxConnections = 8;
      s.httpIdleTimeoutSeconds = 30;  // the cap, not idleness, must decide
      s.httpRequestTimeoutSeconds = 30;
    });
  }
  std::uint16_t port() { return d->daemon().httpPort(); }
  // Opens connections from each source in turn, oldest first. Each is held by the daemon before
  // the next opens: the event threads accept side by side, so connections opened together may be
  // taken in any order, and "oldest" would then be a race.
  std::vector<std::unique_ptr<RawSocket>> hold(const std::vector<std::string>& sources) {
    std::vector<std::unique_ptr<RawSocket>> out;
    for (const auto& s : sources) {
      out.push_back(std::make_unique<RawSocket>(port(), s));
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (d->daemon().http().stats().connections < out.size() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(d->daemon().http().stats().connections, sources.size());
    return out;
  }
  static std::vector<bool> closed(std::vector<std::unique_ptr<RawSocket>>& sockets) {
    std::vector<bool> out;
    for (auto& s : sockets) out.push_back(s->closedWithin(std::chrono::milliseconds(50)));
    return out;
  }
};

TEST_F(ConnectionCap, ANewSourceIsServedByClosingTheBusiestSourcesLongestIdleConnection) {
  const std::string a = "127.0.6.1", b = "127.0.6.2", c = "127.0.6.3";
  auto held = hold({a, a, a, a, b, b, c, c});
  std::vector<std::unique_ptr<KeptAlive>> newcomers;
  newcomers.push_back(std::make_unique<KeptAlive>(port(), "127.0.7.1"));
  EXPECT_EQ(newcomers.back()->ask(), 200);
  EXPECT_EQ(closed(held), std::vector<bool>({true, false, false, false, false, false, false, false}))
      << "the busiest source's oldest";
  for (int i = 2; i <= 4; ++i) {
    newcomers.push_back(std::make_unique<KeptAlive>(port(), "127.0.7." + std::to_string(i)));
    EXPECT_EQ(newcomers.back()->ask(), 200) << i;
  }
  auto gone = closed(held);
  EXPECT_EQ(std::count(gone.begin(), gone.end(), true), 4);
  EXPECT_LE(std::count(gone.begin() + 4, gone.end(), true), 1) << "the busiest gave up most";
  for (auto& n : newcomers) EXPECT_EQ(n->ask(), 200) << "admitted connections stay";
  EXPECT_EQ(d->daemon().http().stats().evicted, 4u);
}

TEST_F(ConnectionCap, ARequestInProgressIsNeverCutAndWithNoneIdleANewOneIsRefused) {
  const std::string body = R"({"customId": "in-progress", "createAccount": true})";
  std::vector<std::string> sources(8, "127.0.6.1");
  auto held = hold(sources);
  for (auto& s : held)
    ASSERT_TRUE(
        s->send("POST /account/login/custom HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                "Content-Type: application/json\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 10)));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the request lines are read
  KeptAlive late(port(), "127.0.7.1");
  EXPECT_EQ(late.ask(), 0) << "refused as before";
  for (auto& s : held) {
    ASSERT_TRUE(s->send(body.substr(10)));
    EXPECT_EQ(s->readUntilClosed(std::chrono::seconds(5)).substr(0, 12), "HTTP/1.1 200");
  }
  EXPECT_EQ(d->daemon().http().stats().evicted, 0u);
}

// One source opening connection after connection only ever pushes out its own.
TEST_F(ConnectionCap, AnIdleConnectionFloodFromOneSourceNeverStopsAnother) {
  KeptAlive victim(port(), "127.0.8.2");
  ASSERT_EQ(victim.ask(), 200);
  std::vector<std::unique_ptr<RawSocket>> flood;
  std::vector<int> answers;
  for (int i = 0; i < 120; ++i) {
    flood.push_back(std::make_unique<RawSocket>(port(), "127.0.8.1"));
    if (i % 10 == 9) answers.push_back(victim.ask());
  }
  EXPECT_EQ(answers, std::vector<int>(12, 200)) << "the victim kept its connection throughout";
  KeptAlive another(port(), "127.0.8.3");
  EXPECT_EQ(another.ask(), 200);
  // Accepts on several event threads at once may each pass the cap by one, so a few fewer.
  EXPECT_GE(d->daemon().http().stats().evicted, 100u) << "the flood pushed out its own";
}

TEST_F(HttpServerLimits, OneAddressCannotHoldEveryConnection) {
  boot([](server::Settings& s) { s.httpConnectionsPerAddress = 4; });
  std::vector<std::unique_ptr<RawSocket>> hoard;
  for (int i = 0; i < 10; ++i) hoard.push_back(std::make_unique<RawSocket>(d->daemon().httpPort(), "127.0.0.2"));
  int refused = 0;
  for (auto& s : hoard) refused += s->closedWithin(std::chrono::milliseconds(200)) ? 1 : 0;
  EXPECT_EQ(refused, 6);
  // Other addresses are served while the hoard stays open.
  EXPECT_EQ(d->postFrom("127.0.0.3", "/account/login/custom", {{"customId", "c"}, {"createAccount", true}}).status,
            200);
  EXPECT_EQ(d->post("/account/login/custom", {{"customId", "c"}, {"createAccount", true}}).status, 200);
}

// One unauthenticated body of nested brackets once ended the daemon: the clean-text check walked
// it by recursion. Every depth past the bound is refused before parsing; one at the bound is served.
TEST_F(HttpServerLimits, DeeplyNestedBodiesAreRefusedAndTheDaemonLivesOn) {
  boot([](server::Settings&) {});
  auto arrays = [](std::size_t n, bool closed) { return std::string(n, '[') + (closed ? std::string(n, ']') : ""); };
  auto objects = [](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += R"({"a":)";
    return s;
  };
  auto signIn = [](const std::string& pad) {
    return R"({"customId": "deep", "createAccount": true, "pad": )" + pad + "}";
  };
  struct Case {
    const char* name;
    std::string body;
    int status;
    const char* code;
  };
  const Case cases[] = {
      {"at the limit", signIn(arrays(wire::kMaxJsonDepth - 1, true)), 200, ""},
      {"one over", signIn(arrays(wire::kMaxJsonDepth, true)), 400, "InvalidJson"},
      {"the attack, 20,000 deep", R"({"x":)" + arrays(20000, true) + "}", 400, "InvalidJson"},
      {"60,000 deep, never closed", R"({"x":)" + arrays(60000, false), 400, "InvalidJson"},
      {"objects, 10,000 deep, never closed", objects(10000), 400, "InvalidJson"},
      {"100,000 deep is past the body cap", R"({"x":)" + arrays(100000, true) + "}", 413, "RequestTooLarge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reply r = d->postRaw("/account/login/custom", c.body);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body.value("error", ""), c.code);
    EXPECT_EQ(d->get("/config").status, 200) << "the daemon answers the next request";
  }
}

// Wrong e-mail passwords, each an Argon2id check, arrive faster than they can be hashed. Guest
// sign-ins that came after them must not wait for them: they once took 1.7 s instead of 2 ms.
TEST_F(HttpServerLimits, AFloodOfPasswordChecksNeverDelaysRequestsThatDoNotHash) {
  boot([](server::Settings& s) {
    s.httpThreads = 2;
    s.passwordThreads = 1;
    s.passwordOpsLimit = 3;
    s.passwordMemLimit = 32 * 1024 * 1024;
    s.passwordQueue = 64;
    s.passwordJobsPerSource = 64;
    s.loginMaxFailuresPerSource = 1000;
  });
  constexpr int kFlood = 32, kGuests = 10;
  std::atomic<int> order{0};
  std::vector<int> floodDone(kFlood), floodStatus(kFlood);
  std::vector<std::thread> flood;
  for (int i = 0; i < kFlood; ++i)
    flood.emplace_back([&, i] {
      floodStatus[i] = d->post("/account/login/email",
                               {{"email", "nobody" + std::to_string(i) + "@b.co"}, {"password", "wrong-password"}})
                           .status;
      floodDone[i] = ++order;
    });
  // Guests go only once the password workers are swamped.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (d->daemon().http().stats().passwordWaiting < 16 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(d->daemon().http().stats().passwordWaiting, 16u);
  std::vector<int> guestDone;
  for (int i = 0; i < kGuests; ++i) {
    EXPECT_EQ(
        d->post("/account/login/custom", {{"customId", "guest-" + std::to_string(i)}, {"createAccount", true}}).status,
        200);
    guestDone.push_back(++order);
  }
  auto stillHashing = d->daemon().http().stats();
  for (auto& t : flood) t.join();
  EXPECT_GT(stillHashing.passwordWaiting + stillHashing.passwordRunning, 0u) << "the guests overtook the flood";
  EXPECT_LT(*std::max_element(guestDone.begin(), guestDone.end()),
            *std::max_element(floodDone.begin(), floodDone.end()));
  EXPECT_EQ(std::count(floodStatus.begin(), floodStatus.end(), 401), kFlood) << "queued, not refused";
}

}  // namespace
}  // namespace rl::test
