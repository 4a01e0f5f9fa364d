// Rooms at scale: the daemon as a child process with `--hosts` room hosts, players connecting
// all at once, each through a room host picked at random (as the game does with the ports the
// daemon hands out; `--entry first`: all through the first), following RoomOnHost, then
// streaming events.
// The load generator spreads the players over `--threads` threads, each with its own ENet host,
// and reports how busy its busiest thread was, so a saturated generator is seen, not mistaken
// for the daemon's limit. Loopback only; every run is bounded by --seconds.
// `--referee S`: every room plays a staked frame the daemon referees while the streaming goes on:
// the players are accounts with coins, the owner names a table with a fee and sends its rack,
// both send Ready, and the shooters strike one shot every S seconds per room, closing each S/2
// later with its final snapshot and hand-over (frames played out on the referee before the
// run). The daemon's referee threads' CPU and the shots they judged are reported.
//
//   room_scale_bench --hosts 4 --players 8000 --seconds 10 --threads 6 [--shooter] [--ramp 10] [--entry first]
//       [--referee 3]

#include <enet/enet.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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
#include "RefereeScript.h"
#include "platform/services/wire/RoomProtocol.h"
#include "server/common/Crypto.h"
#include "server/store/Store.h"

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
  double referee = 0;       // seconds between a refereed room's shots; 0: no stakes, no shots
};

constexpr int kStakedTable = 1;  // table 1's entry fee is each player's stake
constexpr std::int64_t kGrantedCoins = 100000;

constexpr auto kPeriod = std::chrono::milliseconds(50);  // 20 events/s per streaming player
constexpr std::size_t kEventBytes = 580;
// The streamed events' code: none the game uses, so no referee takes it.
constexpr std::uint8_t kStreamCode = 1;
constexpr std::uint8_t kFinalSnapshot = 6;

void send(ENetPeer* p, const RoomMessage& m) { rl::bench::sendReliable(p, 0, rl::wire::encode(m)); }

struct Player {
  std::string name, token, room;
  ENetPeer* peer = nullptr;
  bool authed = false, joined = false, streams = false, late = false;
  bool owner = false;  // made the room: racks and breaks
  int roomIndex = 0;
  Clock::time_point nextSend;
};

// A refereed room's two players (on the same generator thread) and how far its script has got.
struct RefereedRoom {
  Player *a = nullptr, *b = nullptr;
  const rl::bench::FrameScript* script = nullptr;
  std::size_t next = 0;
  Clock::time_point nextShot, closeAt;
  const rl::bench::ScriptedShot* rolling = nullptr;  // struck, its close still to send
  Player* owner() const { return a->owner ? a : b->owner ? b : nullptr; }
  Player* other() const { return a->owner ? b : a; }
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
  // Refereed rooms: stakes asked for, stakes the daemon said it took (per player), stakes paid
  // out (per player: a frame the referee ended, or left), shots struck.
  std::atomic<bool> staking{false};
  std::atomic<int> staked{0}, settled{0};
  std::atomic<std::int64_t> shots{0}, breaks{0};
  double shotEvery = 0;
  const std::vector<rl::bench::FrameScript>* scripts = nullptr;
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
  std::vector<RefereedRoom> refereed;
  if (sh.scripts)
    for (std::size_t i = 0; i + 1 < players.size(); i += 2)
      if (!players[i].late)
        refereed.push_back({&players[i],
                            &players[i + 1],
                            &(*sh.scripts)[static_cast<std::size_t>(players[i].roomIndex) % sh.scripts->size()],
                            0,
                            {},
                            {},
                            nullptr});
  bool wasStaking = false;
  auto raise = [](Player& p, std::uint8_t code, rl::wire::Value v) {
    RoomMessage e;
    e.op = RoomOp::RaiseEvent;
    e.code = code;
    e.value = std::move(v);
    send(p.peer, e);
  };
  while (!sh.done) {
    startDue();
    if (sh.staking && !wasStaking) {
      wasStaking = true;
      // As the game starts a frame online: the owner's table and rack, then both Ready.
      for (auto& r : refereed) {
        Player* o = r.owner();
        if (!o || !r.a->peer || !r.b->peer) continue;
        RoomMessage t;
        t.op = RoomOp::SetProperties;
        t.properties = {{rl::wire::kTableProperty, rl::wire::Value(std::int32_t{kStakedTable})}};
        send(o->peer, t);
        raise(*o, rl::server::referee_event::kRack, r.script->rack);
        raise(*o, rl::wire::room_event::kReady, std::int32_t{1});
        raise(*r.other(), rl::wire::room_event::kReady, std::int32_t{1});
      }
    }
    if (sh.streaming && !wasStreaming) {
      wasStreaming = true;
      out.begin();
      // Spread over the period, as real players are.
      for (auto& p : players) p.nextSend = Clock::now() + std::chrono::microseconds(rng() % 50000);
      const auto every = std::chrono::duration<double>(sh.shotEvery);
      for (auto& r : refereed)
        r.nextShot = Clock::now() + std::chrono::duration_cast<Clock::duration>(every * ((rng() % 1000) / 1000.0));
    }
    if (wasStreaming && !sh.stopSending) {
      auto now = Clock::now();
      for (auto& p : players) {
        if (!p.streams || !p.joined || !p.peer || p.nextSend > now) continue;
        p.nextSend += kPeriod;
        RoomMessage e;
        e.op = RoomOp::RaiseEvent;
        e.code = kStreamCode;
        std::string v = std::to_string(nowNs());
        v.append(kEventBytes - v.size(), ' ');
        e.value = rl::wire::Value(std::move(v));
        send(p.peer, e);
        sh.sent.fetch_add(1, std::memory_order_relaxed);
      }
      for (auto& r : refereed) {
        // Half the time to the next shot for this one to roll: then its close, as the device sends it.
        if (r.rolling && r.closeAt <= now) {
          if (Player* by = r.rolling->seat == 0 ? r.owner() : r.other(); by && by->peer) {
            raise(*by, kFinalSnapshot, r.rolling->snapshot);
            raise(*by, r.rolling->handOver, r.rolling->cueAfter);
          }
          r.rolling = nullptr;
        }
        if (r.nextShot > now || r.next >= r.script->shots.size()) continue;
        r.nextShot += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(sh.shotEvery));
        const rl::bench::ScriptedShot& shot = r.script->shots[r.next++];
        Player* by = shot.seat == 0 ? r.owner() : r.other();
        if (!by || !by->peer) continue;
        if (shot.place) raise(*by, rl::server::referee_event::kCueBallPlaced, *shot.place);
        raise(*by, rl::server::referee_event::kStrike, shot.strike);
        ++(shot.breakShot ? sh.breaks : sh.shots);
        r.rolling = &shot;
        r.closeAt = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(sh.shotEvery / 2));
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
            p->owner = m->players.size() == 1;
            ++(p->late ? sh.stormJoined : sh.joined);
          } else if (m->op == RoomOp::Event && m->actor == 0) {
            if (m->code == rl::wire::room_event::kStakeTaken) ++sh.staked;
            if (m->code == rl::wire::room_event::kStakeSettled) ++sh.settled;
          } else if (m->op == RoomOp::Event && m->code == kStreamCode) {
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
    else if (a == "--referee" && i + 1 < argc)
      o.referee = std::clamp(std::atof(argv[++i]), 0.0, 60.0);
    else if (a == "--entry" && i + 1 < argc)
      o.entryFirst = std::string(argv[++i]) == "first";
    else {
      std::fprintf(stderr,
                   "usage: %s --hosts H --players N --seconds S --threads T [--shooter] [--ramp S] [--entry first|any] "
                   "[--auths-per-pass N] [--storm N] [--referee SECONDS]\n",
                   argv[0]);
      return 2;
    }
  }
  o.players -= o.players % 2;
  if (enet_initialize() != 0) return 1;
  // One source (the bench) stands for every player.
  nlohmann::json settings{{"chat_hosts", 1}, {"room_hosts", o.hosts}, {"max_peers", 4095}, {"peers_per_address", 4095}};
  if (o.authsPerPass > 0) settings["room_auths_per_pass"] = o.authsPerPass;
  rl::server::initCrypto();
  // Refereed: every player an account holding coins (an operator's grant, as `grant-coins` makes
  // it), made in the store before the daemon opens it.
  std::vector<std::string> accounts;
  std::function<void(const std::filesystem::path&)> prepare;
  if (o.referee > 0) {
    accounts.resize(static_cast<std::size_t>(o.players));
    prepare = [&](const std::filesystem::path& dir) {
      auto t = Clock::now();
      auto store = rl::server::openStore("sqlite:" + (dir / "rackline.db").string());
      std::vector<std::thread> makers;
      for (std::size_t w = 0; w < 8; ++w)
        makers.emplace_back([&, w] {
          for (std::size_t i = w; i < accounts.size(); i += 8) {
            accounts[i] = store->signInCustom(rl::server::randomHex(32), true)->accountId;
            rl::server::CoinCredit c;
            c.accountId = accounts[i];
            c.reason = rl::server::coin_reason::Grant;
            c.amount = kGrantedCoins;
            c.requestId = "grant:bench";
            store->creditCoins(c);
          }
        });
      for (auto& m : makers) m.join();
      std::fprintf(stderr, "%zu accounts with %lld coins each made in %.1f s\n", accounts.size(),
                   static_cast<long long>(kGrantedCoins), std::chrono::duration<double>(Clock::now() - t).count());
    };
  }
  // Frames for the refereed rooms, enough shots for the run; rooms share them round the list.
  std::vector<rl::bench::FrameScript> scripts;
  if (o.referee > 0) {
    auto t = Clock::now();
    const int shots = static_cast<int>(std::ceil(o.seconds / o.referee)) + 2;
    scripts.resize(static_cast<std::size_t>(std::min(64, o.players / 2)));
    std::vector<std::thread> players;
    for (std::size_t w = 0; w < 8; ++w)
      players.emplace_back([&, w] {
        for (std::size_t i = w; i < scripts.size(); i += 8)
          scripts[i] = rl::bench::playScript(static_cast<unsigned>(i + 1), shots);
      });
    for (auto& p : players) p.join();
    std::size_t fewest = SIZE_MAX;
    for (const auto& f : scripts) fewest = std::min(fewest, f.shots.size());
    std::fprintf(stderr, "%zu frames of %zu shots or more (%d wanted) played out in %.1f s\n", scripts.size(), fewest,
                 shots, std::chrono::duration<double>(Clock::now() - t).count());
  }
  // Warnings and errors (dropped peers, frames the referee stopped following) belong to the result.
  rl::bench::DaemonChild d("roombench", settings, {" warning ", " error ", " critical "}, prepare);
  // Room tokens minted with the key the daemon made: the room service checks only the token.
  rl::server::TokenSigner signer(rl::server::loadOrCreateSecret(d.dir / "secret.key"));
  std::vector<std::uint16_t> entries = o.entryFirst ? std::vector<std::uint16_t>{d.room} : d.roomPorts;
  std::vector<std::vector<Player>> byThread(static_cast<std::size_t>(o.threads));
  for (int r = 0; r < o.players / 2; ++r)
    for (int k = 0; k < 2; ++k) {
      Player p;
      p.name = accounts.empty() ? "p" + std::to_string(2 * r + k) : accounts[static_cast<std::size_t>(2 * r + k)];
      p.roomIndex = r;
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
  if (o.referee > 0) {
    sh.scripts = &scripts;
    sh.shotEvery = o.referee;
  }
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
  double stakedIn = 0;
  if (o.referee > 0) {
    auto t = Clock::now();
    sh.staking = true;
    while (sh.staked < sh.joined && Clock::now() < t + std::chrono::seconds(30))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stakedIn = std::chrono::duration<double>(Clock::now() - t).count();
  }
  auto refereeCpu = [&] { return rl::bench::namedThreadsCpuSeconds(d.pid, "referee"); };
  const auto referee0 = refereeCpu();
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
  const double window = std::chrono::duration<double>(Clock::now() - t0).count();
  double daemonCpu = (d.cpuSeconds() - cpu0) / window;
  const auto referee1 = refereeCpu();
  long rss = d.rssKiB();
  // What is still under way gets two seconds to arrive.
  auto sentTotal = sh.sent.load();
  rl::bench::awaitDelivery(sh.received, sentTotal, std::chrono::seconds(2));
  // Shots struck late in the window may still be with the judge.
  if (o.referee > 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto referee2 = refereeCpu();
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
  if (o.referee > 0) {
    auto spent = [](const std::map<int, double>& from, const std::map<int, double>& to, double* most) {
      double sum = 0;
      for (const auto& [tid, cpu] : to) {
        auto it = from.find(tid);
        const double used = cpu - (it == from.end() ? 0 : it->second);
        sum += used;
        if (most) *most = std::max(*most, used);
      }
      return sum;
    };
    double busiestReferee = 0;
    const double inWindow = spent(referee0, referee1, &busiestReferee);
    const double toTheEnd = spent(referee0, referee2, nullptr);
    const auto struck = sh.shots.load() + sh.breaks.load();
    double generatorCpu = 0;
    for (const auto& r : results) generatorCpu += r.busy();
    std::printf(
        "referee: %d/%d players staked in %.1f s; %lld shots struck (%lld breaks), %.0f/s; %zu referee threads: "
        "%.1f%% of a core in all, busiest %.1f%%; %.0f us of judge CPU per shot (%.0f shots/s per core); %d players "
        "paid out during the run; "
        "generator %.0f%% of a core over %d threads (busiest %.0f%%)\n",
        sh.staked.load(), o.players, stakedIn, static_cast<long long>(struck), static_cast<long long>(sh.breaks.load()),
        static_cast<double>(struck) / window, referee2.size(), inWindow / window * 100, busiestReferee / window * 100,
        struck ? toTheEnd / static_cast<double>(struck) * 1e6 : 0.0,
        toTheEnd > 0 ? static_cast<double>(struck) / toTheEnd : 0.0, sh.settled.load(), generatorCpu * 100, o.threads,
        busiest * 100);
  }
  return 0;
}
