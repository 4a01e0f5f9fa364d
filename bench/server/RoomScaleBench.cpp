// Rooms at scale: the daemon as a child process with `--hosts` room hosts, players connecting
// all at once, each through a room host picked at random (as the game does with the ports the
// daemon hands out; `--entry first`: all through the first), following RoomOnHost, then
// streaming events.
// The load generator spreads the players over `--threads` threads, each with its own ENet host,
// and reports how busy its busiest thread was, so a saturated generator is seen, not mistaken
// for the daemon's limit. Loopback only; every run is bounded by --seconds.
//
//   room_scale_bench --hosts 4 --players 8000 --seconds 10 --threads 6 [--shooter] [--ramp 10] [--entry first]

#include <enet/enet.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DaemonChild.h"
#include "LoadHost.h"
#include "LoadStats.h"
#include "platform/services/wire/RoomProtocol.h"
#include "server/common/Crypto.h"

namespace {

using Clock = rl::bench::LoadClock;
using rl::bench::nowNs;
using rl::bench::usSince;
using rl::wire::RoomMessage;
using rl::wire::RoomOp;

struct Options {
  int hosts = 1, players = 2000, seconds = 10, threads = 6;
  bool shooter = false;     // one streaming player per room instead of both
  int ramp = 0;             // seconds over which the players connect, in order; 0: all at once
  bool entryFirst = false;  // every player enters through the first room host
  int authsPerPass = 0;     // the daemon's room_auths_per_pass; 0: its default
  int storm = 0;            // more players connecting all at once 2 s into the streaming; they only join
};

constexpr auto kPeriod = std::chrono::milliseconds(50);  // 20 events/s per streaming player
constexpr std::size_t kEventBytes = 580;

void send(ENetPeer* p, const RoomMessage& m) { rl::bench::sendReliable(p, 0, rl::wire::encode(m)); }

struct Player {
  std::string name, token, room;
  ENetPeer* peer = nullptr;
  bool authed = false, joined = false, streams = false, late = false;
  Clock::time_point nextSend;
};

// Shared between the generator threads; phases are driven from main().
struct Shared {
  std::atomic<int> authed{0}, joined{0}, lost{0}, neverAuthed{0}, redirects{0};
  std::atomic<bool> streaming{false}, stopSending{false}, done{false};
  std::atomic<std::int64_t> sent{0}, received{0};
  Clock::time_point start;
  std::atomic<std::int64_t> lastAuthNs{0};
  // The storm: when it started, its players authenticated and in rooms, and its last authentication.
  std::atomic<std::int64_t> stormAtNs{0};
  std::atomic<int> stormAuthed{0}, stormJoined{0};
  std::atomic<std::int64_t> lastStormAuthNs{0};
};

struct ThreadResult : rl::bench::ThreadLoad {
  std::vector<std::uint32_t> latencyUs, stormLatencyUs;  // the second: events sent in the 3 s after the storm began
};

void generator(std::vector<Player>& players, const std::vector<std::uint16_t>& entries, int rampSeconds, Shared& sh,
               ThreadResult& out) {
  ENetHost* h = rl::bench::openLoadHost(players.size() * 2 + 64);
  ENetAddress a{};
  enet_address_set_host_ip(&a, "127.0.0.1");
  auto connectTo = [&](Player& p, std::uint16_t port) {
    a.port = port;
    p.peer = enet_host_connect(h, &a, 1, 0);
    if (p.peer) p.peer->data = &p;
  };
  std::size_t started = 0;
  std::mt19937 pick(static_cast<unsigned>(players.size() * 7919 + entries.size()));
  auto startDue = [&] {
    auto since = std::chrono::duration<double>(Clock::now() - sh.start).count();
    std::size_t due = rampSeconds == 0
                          ? players.size()
                          : std::min(players.size(), static_cast<std::size_t>(since / rampSeconds *
                                                                              static_cast<double>(players.size())));
    for (; started < due && !players[started].late; ++started)
      connectTo(players[started], entries[pick() % entries.size()]);
    if (sh.stormAtNs != 0)
      for (; started < players.size(); ++started) connectTo(players[started], entries[pick() % entries.size()]);
  };
  std::string pad(kEventBytes, 'x');
  std::mt19937 rng(static_cast<unsigned>(players.size()));
  bool wasStreaming = false;
  out.latencyUs.reserve(1 << 20);
  while (!sh.done) {
    startDue();
    if (sh.streaming && !wasStreaming) {
      wasStreaming = true;
      out.begin();
      // Spread over the period, as real players are.
      for (auto& p : players) p.nextSend = Clock::now() + std::chrono::microseconds(rng() % 50000);
    }
    if (wasStreaming && !sh.stopSending) {
      auto now = Clock::now();
      for (auto& p : players) {
        if (!p.streams || !p.joined || !p.peer || p.nextSend > now) continue;
        p.nextSend += kPeriod;
        RoomMessage e;
        e.op = RoomOp::RaiseEvent;
        e.code = 1;
        std::string v = std::to_string(nowNs());
        v.append(kEventBytes - v.size(), ' ');
        e.value = rl::wire::Value(std::move(v));
        send(p.peer, e);
        sh.sent.fetch_add(1, std::memory_order_relaxed);
      }
    }
    ENetEvent ev;
    int rc = enet_host_service(h, &ev, 1);
    while (rc > 0) {
      auto* p = static_cast<Player*>(ev.peer->data);
      if (ev.type == ENET_EVENT_TYPE_CONNECT && p) {
        RoomMessage m;
        m.op = RoomOp::Auth;
        m.version = "bench";
        m.username = p->name;
        m.token = p->token;
        send(ev.peer, m);
      } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
        if (p && !sh.done) ++(p->authed ? sh.lost : sh.neverAuthed);
      } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        auto m = rl::wire::decodeRoom(ev.packet->data, ev.packet->dataLength);
        enet_packet_destroy(ev.packet);
        if (m && p) {
          if (m->op == RoomOp::AuthOk) {
            if (!p->authed && p->late) {
              p->authed = true;
              ++sh.stormAuthed;
              sh.lastStormAuthNs = std::max<std::int64_t>(sh.lastStormAuthNs, nowNs() - sh.stormAtNs);
            } else if (!p->authed) {
              p->authed = true;
              ++sh.authed;
              sh.lastAuthNs = std::max<std::int64_t>(sh.lastAuthNs, (Clock::now() - sh.start).count());
            }
            RoomMessage j;
            j.op = RoomOp::JoinOrCreate;
            j.name = p->room;
            j.maxPlayers = 2;
            send(ev.peer, j);
          } else if (m->op == RoomOp::RoomOnHost) {
            ++sh.redirects;
            ev.peer->data = nullptr;
            enet_peer_disconnect(ev.peer, 0);
            connectTo(*p, m->port);
          } else if (m->op == RoomOp::JoinedRoom) {
            p->joined = true;
            ++(p->late ? sh.stormJoined : sh.joined);
          } else if (m->op == RoomOp::Event) {
            auto* text = std::get_if<std::string>(&m->value);
            if (text && sh.streaming) {
              auto sentNs = std::stoll(*text);
              auto us = usSince(sentNs);
              out.latencyUs.push_back(us);
              if (auto at = sh.stormAtNs.load(); at != 0 && sentNs >= at && sentNs < at + 3'000'000'000LL)
                out.stormLatencyUs.push_back(us);
              sh.received.fetch_add(1, std::memory_order_relaxed);
            }
          }
        }
      }
      rc = enet_host_check_events(h, &ev);
    }
    if (wasStreaming && !sh.stopSending) out.mark();
  }
  rl::bench::closeLoadHost(h, players);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
    if (a == "--hosts")
      o.hosts = next();
    else if (a == "--players")
      o.players = next();
    else if (a == "--seconds")
      o.seconds = std::clamp(next(), 1, 600);
    else if (a == "--threads")
      o.threads = std::max(1, next());
    else if (a == "--shooter")
      o.shooter = true;
    else if (a == "--ramp")
      o.ramp = std::clamp(next(), 0, 50);
    else if (a == "--auths-per-pass")
      o.authsPerPass = next();
    else if (a == "--storm")
      o.storm = next() / 2 * 2;
    else if (a == "--entry" && i + 1 < argc)
      o.entryFirst = std::string(argv[++i]) == "first";
    else {
      std::fprintf(stderr,
                   "usage: %s --hosts H --players N --seconds S --threads T [--shooter] [--ramp S] [--entry first|any] "
                   "[--auths-per-pass N] [--storm N]\n",
                   argv[0]);
      return 2;
    }
  }
  o.players -= o.players % 2;
  if (enet_initialize() != 0) return 1;
  // One source (the bench) stands for every player.
  nlohmann::json settings{{"chat_hosts", 1}, {"room_hosts", o.hosts}, {"max_peers", 4095}, {"peers_per_address", 4095}};
  if (o.authsPerPass > 0) settings["room_auths_per_pass"] = o.authsPerPass;
  // Warnings and errors (dropped peers) belong to the result.
  rl::bench::DaemonChild d("roombench", settings, {" warning ", " error ", " critical "});
  rl::server::initCrypto();
  // Room tokens minted with the key the daemon made: the room service checks only the token.
  rl::server::TokenSigner signer(rl::server::loadOrCreateSecret(d.dir / "secret.key"));
  std::vector<std::uint16_t> entries = o.entryFirst ? std::vector<std::uint16_t>{d.room} : d.roomPorts;
  std::vector<std::vector<Player>> byThread(static_cast<std::size_t>(o.threads));
  for (int r = 0; r < o.players / 2; ++r)
    for (int k = 0; k < 2; ++k) {
      Player p;
      p.name = "p" + std::to_string(2 * r + k);
      p.token = signer.issue(rl::server::TokenKind::Room, p.name, 3600);
      p.room = "room" + std::to_string(r);
      p.streams = k == 0 || !o.shooter;
      byThread[static_cast<std::size_t>(r % o.threads)].push_back(std::move(p));
    }
  for (int r = 0; r < o.storm / 2; ++r)
    for (int k = 0; k < 2; ++k) {
      Player p;
      p.name = "s" + std::to_string(2 * r + k);
      p.token = signer.issue(rl::server::TokenKind::Room, p.name, 3600);
      p.room = "storm" + std::to_string(r);
      p.late = true;
      byThread[static_cast<std::size_t>(r % o.threads)].push_back(std::move(p));
    }
  Shared sh;
  std::vector<ThreadResult> results(byThread.size());
  std::vector<std::thread> threads;
  sh.start = Clock::now();
  for (std::size_t t = 0; t < byThread.size(); ++t)
    threads.emplace_back([&, t] { generator(byThread[t], entries, o.ramp, sh, results[t]); });
  // Everyone connects at once; wait for them all to be in their rooms (bounded).
  auto joinDeadline = sh.start + std::chrono::seconds(60);
  while (sh.joined < o.players && Clock::now() < joinDeadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  double joinedIn = std::chrono::duration<double>(Clock::now() - sh.start).count();
  double cpu0 = d.cpuSeconds();
  auto t0 = Clock::now();
  sh.streaming = true;
  // A long run (a soak) logs the daemon's memory once a minute, so growth shows.
  for (int s = 1; s <= o.seconds; ++s) {
    std::this_thread::sleep_until(t0 + std::chrono::seconds(s));
    if (s == 2 && o.storm) sh.stormAtNs = nowNs();
    if (s % 60 == 0)
      std::fprintf(stderr, "t=%ds rss=%ld MiB sent=%lld received=%lld warnings=%ld\n", s, d.rssKiB() / 1024,
                   static_cast<long long>(sh.sent.load()), static_cast<long long>(sh.received.load()),
                   d.warnings.load());
  }
  sh.stopSending = true;
  double daemonCpu = (d.cpuSeconds() - cpu0) / std::chrono::duration<double>(Clock::now() - t0).count();
  long rss = d.rssKiB();
  // What is still under way gets two seconds to arrive.
  auto sentTotal = sh.sent.load();
  rl::bench::awaitDelivery(sh.received, sentTotal, std::chrono::seconds(2));
  sh.done = true;
  for (auto& t : threads) t.join();

  auto all = rl::bench::mergedSorted(results, &ThreadResult::latencyUs);
  auto storm = rl::bench::mergedSorted(results, &ThreadResult::stormLatencyUs);
  double busiest = rl::bench::busiest(results);
  const auto pctOf = rl::bench::percentileMs;
  auto pct = [&](double q) { return pctOf(all, q); };
  if (o.storm)
    std::printf(
        "storm: %d more connecting at once 2 s into the streaming: %d authenticated (the last %.2f s after), %d in "
        "rooms; "
        "streamers' latency for events sent in the 3 s from then p50 %.1f / p99 %.1f / p99.9 %.1f ms\n",
        o.storm, sh.stormAuthed.load(), static_cast<double>(sh.lastStormAuthNs.load()) * 1e-9, sh.stormJoined.load(),
        pctOf(storm, 0.5), pctOf(storm, 0.99), pctOf(storm, 0.999));
  double delivered = rl::bench::deliveredPercent(sentTotal, sh.received.load());
  std::printf(
      "| %d | %d | %s%s%s | %d/%d in %.1f s (last auth %.1f s) | %.0f | %.2f%% | %.1f | %.1f | %.1f | %ld | %.0f%% | "
      "%.0f%% | %ld | %d+%d |\n",
      o.hosts, o.players, o.shooter ? "one shooter" : "both stream",
      o.entryFirst ? ", all enter through the first host" : "",
      o.ramp ? (", connects over " + std::to_string(o.ramp) + " s").c_str() : "", sh.joined.load(), o.players, joinedIn,
      static_cast<double>(sh.lastAuthNs.load()) * 1e-9, static_cast<double>(sentTotal) / o.seconds, delivered, pct(0.5),
      pct(0.99), pct(0.999), rss / 1024, daemonCpu * 100, busiest * 100, d.warnings.load(), sh.lost.load(),
      sh.neverAuthed.load());
  return 0;
}
