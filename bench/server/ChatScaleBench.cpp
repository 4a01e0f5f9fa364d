// Chat at scale: the daemon as a child process with `--hosts` chat hosts, users entering each
// through a chat host picked at random (as the game does with the ports the daemon hands out),
// then each sending `--rate` messages a second: private messages to random users (most of them
// on another host once there are several), or with `--channel` publishes to a channel of
// `--group` users, every one of them on a random host.
// The load generator spreads the users over `--threads` threads, each with its own ENet host,
// and reports how busy its busiest thread was, so a saturated generator is seen, not mistaken
// for the daemon's limit. Loopback only; every run is bounded by --seconds.
//
//   chat_scale_bench --hosts 4 --users 4000 --rate 10 --seconds 10 --threads 6 [--channel] [--group 8]

#include <enet/enet.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DaemonChild.h"
#include "LoadHost.h"
#include "LoadStats.h"
#include "platform/services/wire/ChatProtocol.h"
#include "platform/services/wire/Codec.h"
#include "server/common/Crypto.h"

namespace {

using Clock = rl::bench::LoadClock;
using rl::bench::nowNs;
using rl::bench::usSince;
using rl::wire::ChatMessage;
using rl::wire::ChatOp;

struct Options {
  int hosts = 1, users = 2000, rate = 5, seconds = 10, threads = 6, group = 8;
  bool channel = false;
};

constexpr std::size_t kTextBytes = 120;  // an invitation line is about this long

void send(ENetPeer* p, const ChatMessage& m) {
  rl::bench::sendReliable(p, rl::wire::kChatChannel, rl::wire::encode(m));
}

struct User {
  std::string name, token, channel;
  ENetPeer* peer = nullptr;
  bool ready = false;
  Clock::time_point nextSend;
};

struct Shared {
  std::atomic<int> ready{0}, lost{0};
  std::atomic<bool> sending{false}, stopSending{false}, done{false};
  std::atomic<std::int64_t> sent{0}, received{0}, refused{0};
  std::vector<std::string> names;  // every user, for picking private message targets
};

struct ThreadResult : rl::bench::ThreadLoad {
  std::vector<std::uint32_t> latencyUs;
};

void generator(std::vector<User>& users, const Options& o, const std::vector<std::uint16_t>& entries, Shared& sh,
               ThreadResult& out) {
  ENetHost* h = rl::bench::openLoadHost(users.size() + 64);
  std::mt19937 rng(static_cast<unsigned>(users.size() * 7919 + entries.size()));
  ENetAddress a{};
  enet_address_set_host_ip(&a, "127.0.0.1");
  for (auto& u : users) {
    a.port = entries[rng() % entries.size()];
    u.peer = enet_host_connect(h, &a, 1, 0);
    if (u.peer) u.peer->data = &u;
  }
  const auto period = std::chrono::nanoseconds(1'000'000'000 / std::max(1, o.rate));
  bool wasSending = false;
  out.latencyUs.reserve(1 << 20);
  while (!sh.done) {
    if (sh.sending && !wasSending) {
      wasSending = true;
      out.begin();
      for (auto& u : users) u.nextSend = Clock::now() + std::chrono::nanoseconds(rng() % period.count());
    }
    if (wasSending && !sh.stopSending) {
      auto now = Clock::now();
      for (auto& u : users) {
        if (!u.ready || u.nextSend > now) continue;
        u.nextSend += period;
        ChatMessage m;
        std::string text = std::to_string(nowNs());
        text.append(kTextBytes - text.size(), ' ');
        if (o.channel) {
          m.op = ChatOp::Publish;
          m.channel = u.channel;
        } else {
          m.op = ChatOp::SendPrivate;
          m.user = sh.names[rng() % sh.names.size()];
        }
        m.text = std::move(text);
        send(u.peer, m);
        sh.sent.fetch_add(o.channel ? o.group : 1, std::memory_order_relaxed);
      }
    }
    ENetEvent ev;
    int rc = enet_host_service(h, &ev, 1);
    while (rc > 0) {
      auto* u = static_cast<User*>(ev.peer->data);
      if (ev.type == ENET_EVENT_TYPE_CONNECT && u) {
        ChatMessage m;
        m.op = ChatOp::Auth;
        m.version = "bench";
        m.username = u->name;
        m.token = u->token;
        send(ev.peer, m);
      } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
        if (!sh.done) ++sh.lost;
      } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        auto m = rl::wire::decodeChat(ev.packet->data, ev.packet->dataLength);
        enet_packet_destroy(ev.packet);
        if (m && u) {
          if (m->op == ChatOp::AuthOk) {
            ChatMessage s;
            s.op = ChatOp::Subscribe;
            s.names = {u->channel};
            send(ev.peer, s);
          } else if (m->op == ChatOp::Subscribed && !u->ready) {
            u->ready = true;
            ++sh.ready;
          } else if ((m->op == ChatOp::PrivateMessage || m->op == ChatOp::ChannelMessage) && sh.sending) {
            out.latencyUs.push_back(usSince(std::stoll(m->text)));
            sh.received.fetch_add(1, std::memory_order_relaxed);
          } else if (m->op == ChatOp::Error) {
            ++sh.refused;
          }
        }
      }
      rc = enet_host_check_events(h, &ev);
    }
    if (wasSending && !sh.stopSending) out.mark();
  }
  rl::bench::closeLoadHost(h, users);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
    if (a == "--hosts")
      o.hosts = std::max(1, next());
    else if (a == "--users")
      o.users = std::max(2, next());
    else if (a == "--rate")
      o.rate = std::clamp(next(), 1, 1000);
    else if (a == "--seconds")
      o.seconds = std::clamp(next(), 1, 600);
    else if (a == "--threads")
      o.threads = std::max(1, next());
    else if (a == "--group")
      o.group = std::max(2, next());
    else if (a == "--channel")
      o.channel = true;
    else {
      std::fprintf(stderr, "usage: %s --hosts H --users N --rate R --seconds S --threads T [--channel] [--group G]\n",
                   argv[0]);
      return 2;
    }
  }
  o.users -= o.users % o.group;
  if (enet_initialize() != 0) return 1;
  // One source (the bench) stands for every user, each far above a person's pace.
  rl::bench::DaemonChild d("chatbench",
                           {{"room_hosts", 1},
                            {"chat_hosts", o.hosts},
                            {"max_peers", 4095},
                            {"peers_per_address", 4095},
                            {"chat_messages_per_second", 1000},
                            {"chat_deliveries_per_second", 100000}},
                           {" warning ", " error "});
  rl::server::initCrypto();
  // Tokens minted with the key the daemon made: the chat service checks only the token.
  rl::server::TokenSigner signer(rl::server::loadOrCreateSecret(d.dir / "secret.key"));
  Shared sh;
  std::vector<std::vector<User>> byThread(static_cast<std::size_t>(o.threads));
  for (int i = 0; i < o.users; ++i) {
    User u;
    // Account ids as the daemon makes them: 16 hex digits.
    char id[17];
    std::snprintf(id, sizeof id, "%016X", static_cast<unsigned>(i + 1));
    u.name = id;
    u.token = signer.issue(rl::server::TokenKind::Room, u.name, 3600);
    u.channel = "group" + std::to_string(i / o.group);
    sh.names.push_back(u.name);
    byThread[static_cast<std::size_t>(i % o.threads)].push_back(std::move(u));
  }
  std::vector<ThreadResult> results(byThread.size());
  std::vector<std::thread> threads;
  auto start = Clock::now();
  for (std::size_t t = 0; t < byThread.size(); ++t)
    threads.emplace_back([&, t] { generator(byThread[t], o, d.chatPorts, sh, results[t]); });
  while (sh.ready < o.users && Clock::now() < start + std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  double readyIn = std::chrono::duration<double>(Clock::now() - start).count();
  double cpu0 = d.cpuSeconds();
  auto t0 = Clock::now();
  sh.sending = true;
  std::this_thread::sleep_until(t0 + std::chrono::seconds(o.seconds));
  sh.stopSending = true;
  double daemonCpu = (d.cpuSeconds() - cpu0) / std::chrono::duration<double>(Clock::now() - t0).count();
  long rss = d.rssKiB();
  auto sentTotal = sh.sent.load();
  rl::bench::awaitDelivery(sh.received, sentTotal, std::chrono::seconds(2));
  sh.done = true;
  for (auto& t : threads) t.join();

  auto all = rl::bench::mergedSorted(results, &ThreadResult::latencyUs);
  double busiest = rl::bench::busiest(results);
  auto pct = [&](double q) { return rl::bench::percentileMs(all, q); };
  double delivered = rl::bench::deliveredPercent(sentTotal, sh.received.load());
  std::printf(
      "| %d | %d | %s | %d/%d in %.1f s | %.0f | %.2f%% | %.1f | %.1f | %.1f | %ld | %.0f%% | %.0f%% | %ld | %d | %lld "
      "|\n",
      o.hosts, o.users,
      (o.channel ? "channel of " + std::to_string(o.group) + ", " : std::string("private, "))
          .append(std::to_string(o.rate) + "/s each")
          .c_str(),
      sh.ready.load(), o.users, readyIn, static_cast<double>(sentTotal) / o.seconds, delivered, pct(0.5), pct(0.99),
      pct(0.999), rss / 1024, daemonCpu * 100, busiest * 100, d.warnings.load(), sh.lost.load(),
      static_cast<long long>(sh.refused.load()));
  return 0;
}
