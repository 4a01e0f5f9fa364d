// Daemon throughput and latency on loopback, each beside the bare engine it stands on:
//   record get/update over HTTP           vs the same statements on bare SQLite
//   room event round trips (1/100/1000 rooms, 600-byte events every 50 ms) vs a bare ENet echo
//   guest sign-ins; e-mail sign-ins       vs the Argon2id limit (cores / hash time)
//   daemon memory per room (resident set of the daemon process)
//   the HTTP front under slow clients: libmicrohttpd (the daemon's) vs cpp-httplib (its former one)
//   guest sign-ins while wrong e-mail passwords flood the Argon2id workers
// The daemon is the real binary, started as a child on OS-picked ports with a temporary store.

#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <httplib.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "DaemonChild.h"
#include "LoadStats.h"
#include "platform/services/wire/RoomProtocol.h"
#include "server/common/Crypto.h"
#include "server/common/HttpServer.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// ---- the daemon as a child process ---------------------------------------------------------

bool groupCommit() {
  const char* v = std::getenv("RACKLINE_BENCH_GROUP_COMMIT");
  // Only the exact text "0" turns it off; unset, empty or "false" all leave group commit on.
  return !v || std::string(v) != "0";
}

// RACKLINE_BENCH_EVENT_THREADS=n: the daemon's http_event_threads (its default otherwise).
int eventThreads() {
  const char* v = std::getenv("RACKLINE_BENCH_EVENT_THREADS");
  return v ? std::atoi(v) : 8;
}

// Each thread's 99th percentile, averaged over the threads (counters are per thread).
struct Latencies {
  std::vector<double> ms;
  void add(Clock::time_point since) {
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - since).count());
  }
  void report(benchmark::State& state) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["p99_ms"] =
        benchmark::Counter(ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], benchmark::Counter::kAvgThreads);
  }
};

rl::bench::DaemonChild& daemon() {
  static rl::bench::DaemonChild c("bench",
                                  {{"chat_hosts", 1},
                                   {"room_hosts", 1},
                                   // RACKLINE_BENCH_GROUP_COMMIT=0: a transaction per request
                                   {"sqlite_group_commit", groupCommit()},
                                   {"http_threads", 16},
                                   {"http_event_threads", eventThreads()},
                                   // one source (the bench) stands for many players
                                   {"accounts_per_source_per_hour", 1000000},
                                   {"login_max_failures_per_source", 1000000},
                                   {"login_max_failures", 1000000},
                                   {"login_max_failures_per_email", 1000000},
                                   {"password_jobs_per_source", 1000},
                                   {"password_queue", 1000},
                                   {"http_connections_per_address", 1000},
                                   {"peers_per_address", 4095}},
                                  {});
  return c;
}

// One JSON round trip. Nothing in this file catches the exception it throws, so a failed request
// ends the run instead of slipping into the figures as a fast one.
json post(httplib::Client& c, const std::string& path, const json& body, const std::string& ticket = "") {
  httplib::Headers h;
  // An empty ticket means no Authorization header at all, as the sign-in and register calls need.
  if (!ticket.empty()) h.emplace("Authorization", "Bearer " + ticket);
  auto r = c.Post(path.c_str(), h, body.dump(), "application/json");
  // A transport failure leaves r without a response, so it has to be tested before the status is
  // read.
  if (!r || r->status != 200) throw std::runtime_error("request failed: " + path);
  return json::parse(r->body);
}

std::string uniqueId() {
  // The atomic counter keeps ids apart between threads, the process id between runs.
  static std::atomic<long> n{0};
  return "bench-" + std::to_string(::getpid()) + "-" + std::to_string(n++);
}

// ---- records: daemon over HTTP vs bare SQLite ---------------------------------------------

void BM_RecordUpdate_Daemon(benchmark::State& state) {
  httplib::Client c("127.0.0.1", daemon().http);
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  std::string ticket =
      post(c, "/account/login/custom", {{"customId", uniqueId()}, {"createAccount", true}})["sessionTicket"];
  long i = 0;
  Latencies l;
  for (auto _ : state) {
    auto t = Clock::now();
    post(c, "/account/data/update", {{"data", {{"Coins", std::to_string(i++)}}}}, ticket);
    l.add(t);
  }
  l.report(state);
  state.SetItemsProcessed(state.iterations());
}

void BM_RecordGet_Daemon(benchmark::State& state) {
  httplib::Client c("127.0.0.1", daemon().http);
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  std::string ticket =
      post(c, "/account/login/custom", {{"customId", uniqueId()}, {"createAccount", true}})["sessionTicket"];
  post(c, "/account/data/update", {{"data", {{"Coins", "100"}, {"Cues", "'0'"}, {"PlayerName", "Guest123456"}}}},
       ticket);
  for (auto _ : state) benchmark::DoNotOptimize(post(c, "/account/data/get", json::object(), ticket));
  state.SetItemsProcessed(state.iterations());
}

// A kept-alive HTTP/1.1 client on a bare socket: one prepared request, the reply read up to its
// Content-Length. httplib's client spends about 25 us of CPU a request itself, as much as the
// server; this one a few, so the generator stays far from being the limit.
class RawClient {
 public:
  // Connects and builds the whole request text once; call() then only sends these bytes again,
  // which keeps the client's own cost per request low.
  RawClient(std::uint16_t port, const std::string& path, const std::string& body, const std::string& ticket) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) throw std::runtime_error("connect");
    // HTTP/1.1 keeps a connection open unless told otherwise, so no Connection header is needed
    // for the repeated calls.
    request_ = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    if (!ticket.empty()) request_ += "Authorization: Bearer " + ticket + "\r\n";
    request_ += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  ~RawClient() { ::close(fd_); }
  // The status; false on a broken connection.
  int call() {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of SIGPIPE. A
    // partial send also counts as a broken connection and gives 0.
    if (::send(fd_, request_.data(), request_.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request_.size())) return 0;
    buf_.clear();
    // npos marks the header end as not yet seen; need is the full reply size in bytes and has
    // meaning only after that.
    std::size_t headEnd = std::string::npos, need = 0;
    char b[8192];
    for (;;) {
      ssize_t n = ::recv(fd_, b, sizeof b, 0);
      // Zero is an orderly close by the server and negative an error; either one before the reply
      // is complete gives 0.
      if (n <= 0) return 0;
      buf_.append(b, static_cast<std::size_t>(n));
      // The blank line may be split over two reads, so the search runs over everything gathered so
      // far and stops once it has matched.
      if (headEnd == std::string::npos && (headEnd = buf_.find("\r\n\r\n")) != std::string::npos) {
        auto cl = buf_.find("Content-Length: ");
        // The header name is matched in two spellings, and a match beyond the header end is not
        // accepted, since it would lie in the body.
        if (cl == std::string::npos || cl > headEnd) cl = buf_.find("content-length: ");
        need = headEnd + 4 + (cl < headEnd ? std::stoul(buf_.substr(cl + 16)) : 0);
      }
      if (headEnd != std::string::npos && buf_.size() >= need) break;
    }
    // "HTTP/1.1 " takes positions 0 to 8, so the three status digits start at 9.
    return std::stoi(buf_.substr(9, 3));
  }

 private:
  int fd_ = -1;
  std::string request_, buf_;
};

// Record reads with the bare-socket client: what the daemon itself sustains.
void BM_RecordGet_DaemonRawClient(benchmark::State& state) {
  httplib::Client c("127.0.0.1", daemon().http);
  std::string ticket =
      post(c, "/account/login/custom", {{"customId", uniqueId()}, {"createAccount", true}})["sessionTicket"];
  post(c, "/account/data/update", {{"data", {{"Coins", "100"}, {"Cues", "'0'"}, {"PlayerName", "Guest123456"}}}},
       ticket);
  RawClient raw(daemon().http, "/account/data/get", "{}", ticket);
  for (auto _ : state)
    if (raw.call() != 200) state.SkipWithError("request failed");
  state.SetItemsProcessed(state.iterations());
}

// A libmicrohttpd hello-world with nothing of ours in it: a fixed reply from the event threads
// (8, one per client), the ceiling of any HTTP round trip through this library on this machine.
struct BareMhd {
  MHD_Daemon* d = nullptr;
  std::uint16_t port = 0;
  // libmicrohttpd calls this several times per request: first with an empty *ctx once the headers
  // are in, then with any body data, and finally with an upload size of 0, when the reply is
  // queued.
  static MHD_Result answer(void*, MHD_Connection* c, const char*, const char*, const char*, const char*,
                           std::size_t* uploadSize, void** ctx) {
    // Only the address of this variable is used, as a non-null mark that the first call has been
    // made.
    static int started;
    if (!*ctx) {
      *ctx = &started;
      return MHD_YES;
    }
    // Setting the size to 0 tells the library that the body bytes are consumed; the reply has to
    // wait for the later call with no data left.
    if (*uploadSize) {
      *uploadSize = 0;
      return MHD_YES;
    }
    static const char body[] = "{\"accountId\":\"0123456789ABCDEF\",\"data\":{}}";
    // The buffer is static, so PERSISTENT lets the library use it without copying or freeing it.
    // The size leaves out the closing zero byte.
    MHD_Response* r = MHD_create_response_from_buffer(sizeof body - 1, const_cast<char*>(body), MHD_RESPMEM_PERSISTENT);
    MHD_Result ok = MHD_queue_response(c, 200, r);
    // Drops only this function's reference; the queued response keeps its own until it has been
    // sent.
    MHD_destroy_response(r);
    return ok;
  }
  BareMhd() {
    // Port 0 lets the system pick a free port. The pool size is passed as 8u because the variadic
    // option is read as an unsigned int.
    d = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, 0, nullptr, nullptr, &answer, nullptr,
                         MHD_OPTION_THREAD_POOL_SIZE, 8u, MHD_OPTION_END);
    if (!d) throw std::runtime_error("MHD");
    // The port the system chose, read back for the clients to connect to.
    port = MHD_get_daemon_info(d, MHD_DAEMON_INFO_BIND_PORT)->port;
  }
  ~BareMhd() { MHD_stop_daemon(d); }
};

void BM_HttpHello_BareMhdRawClient(benchmark::State& state) {
  // Static, so the client threads and repeated calls of this benchmark share one server and its
  // start stays out of the timed loop.
  static BareMhd m;
  RawClient raw(m.port, "/hello", "{}", "");
  for (auto _ : state)
    if (raw.call() != 200) state.SkipWithError("request failed");
  state.SetItemsProcessed(state.iterations());
}

void BM_HttpHello_BareMhd(benchmark::State& state) {
  // A separate server from the raw client's, with the same handler; the difference between the two
  // results is the cost of the client.
  static BareMhd m;
  httplib::Client c("127.0.0.1", m.port);
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  for (auto _ : state) {
    auto r = c.Post("/hello", "{}", "application/json");
    if (!r || r->status != 200) state.SkipWithError("request failed");
  }
  state.SetItemsProcessed(state.iterations());
}

// The daemon's statements, prepared once, on one connection with the daemon's durability settings.
struct BareSqlite {
  sqlite3* db = nullptr;
  sqlite3_stmt *upsert = nullptr, *select = nullptr;
  std::filesystem::path file;
  BareSqlite() {
    file = std::filesystem::temp_directory_path() / ("rackline-bare-" + uniqueId() + ".db");
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                 "CREATE TABLE user_data (account_id TEXT NOT NULL, data_key TEXT NOT NULL, data_value TEXT NOT NULL,"
                 " permission TEXT NOT NULL, PRIMARY KEY (account_id, data_key))",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO user_data (account_id, data_key, data_value, permission) VALUES (?, ?, ?, ?)"
                       " ON CONFLICT (account_id, data_key) DO UPDATE SET data_value = excluded.data_value,"
                       " permission = excluded.permission",
                       -1, &upsert, nullptr);
    sqlite3_prepare_v2(db, "SELECT data_key, data_value, permission FROM user_data WHERE account_id = ?", -1, &select,
                       nullptr);
  }
  ~BareSqlite() {
    sqlite3_finalize(upsert);
    sqlite3_finalize(select);
    sqlite3_close(db);
    std::filesystem::remove(file);
  }
  void write(const std::string& key, const std::string& value) {
    // One transaction per write, as the daemon commits each request on its own.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_bind_text(upsert, 1, "0123456789ABCDEF", -1, SQLITE_STATIC);
    sqlite3_bind_text(upsert, 2, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(upsert, 3, value.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(upsert, 4, "Public", -1, SQLITE_STATIC);
    sqlite3_step(upsert);
    sqlite3_reset(upsert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
};

void BM_RecordUpdate_BareSqlite(benchmark::State& state) {
  BareSqlite s;
  long i = 0;
  // The key stays the same, so after the first insert each pass takes the ON CONFLICT path and the
  // table keeps a single row.
  for (auto _ : state) s.write("Coins", std::to_string(i++));
  state.SetItemsProcessed(state.iterations());
}

void BM_RecordGet_BareSqlite(benchmark::State& state) {
  BareSqlite s;
  s.write("Coins", "100");
  s.write("Cues", "'0'");
  s.write("PlayerName", "Guest123456");
  for (auto _ : state) {
    sqlite3_bind_text(s.select, 1, "0123456789ABCDEF", -1, SQLITE_STATIC);
    while (sqlite3_step(s.select) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(s.select, 1));
    // Makes the statement ready for the next pass; the bind at the top of the loop would be
    // refused without it.
    sqlite3_reset(s.select);
  }
  state.SetItemsProcessed(state.iterations());
}

// Bare SQLite reads from several threads, each its own connection to one file, as the daemon's readers.
void BM_RecordGet_BareSqliteThreads(benchmark::State& state) {
  static BareSqlite shared;
  static std::once_flag filled;
  std::call_once(filled, [] {
    shared.write("Coins", "100");
    shared.write("Cues", "'0'");
    shared.write("PlayerName", "Guest123456");
  });
  sqlite3* db = nullptr;
  sqlite3_stmt* select = nullptr;
  sqlite3_open_v2(shared.file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_prepare_v2(db, "SELECT data_key, data_value, permission FROM user_data WHERE account_id = ?", -1, &select,
                     nullptr);
  for (auto _ : state) {
    sqlite3_bind_text(select, 1, "0123456789ABCDEF", -1, SQLITE_STATIC);
    while (sqlite3_step(select) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(select, 1));
    sqlite3_reset(select);
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations());
}

// ---- sign-ins ------------------------------------------------------------------------------

void BM_GuestSignIn(benchmark::State& state) {
  httplib::Client c("127.0.0.1", daemon().http);
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  Latencies l;
  for (auto _ : state) {
    auto t = Clock::now();
    // A new id in each pass, so this measures sign-ins that also create an account, not returns to
    // an existing one.
    post(c, "/account/login/custom", {{"customId", uniqueId()}, {"createAccount", true}});
    l.add(t);
  }
  l.report(state);
  state.SetItemsProcessed(state.iterations());
}

void BM_EmailSignIn(benchmark::State& state) {
  static std::once_flag once;
  std::call_once(once, [] {
    httplib::Client c("127.0.0.1", daemon().http);
    post(c, "/account/register", {{"email", "bench@example.org"}, {"password", "benchmark-password"}});
  });
  httplib::Client c("127.0.0.1", daemon().http);
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  for (auto _ : state)
    post(c, "/account/login/email", {{"email", "bench@example.org"}, {"password", "benchmark-password"}});
  state.SetItemsProcessed(state.iterations());
}

// Argon2id verification at the daemon's default cost. One thread: cores / its time is the
// arithmetic ceiling; several threads: what this machine's memory actually sustains.
void BM_Argon2idVerifyAtDefaultCost(benchmark::State& state) {
  rl::server::initCrypto();
  // Hashing is done once, outside the loop; only the verification is timed.
  std::string hash = rl::server::hashPassword("benchmark-password", rl::server::PasswordCost::interactive());
  for (auto _ : state) benchmark::DoNotOptimize(rl::server::verifyPassword(hash, "benchmark-password"));
  state.SetItemsProcessed(state.iterations());
  // Counters are summed over threads, so with eight threads the core count would show eight times
  // too high.
  if (state.threads() == 1) {
    state.counters["cores"] = std::thread::hardware_concurrency();
    // kIsRate divides by the elapsed time, giving cores * iterations / seconds. With 8 cores and
    // 50 verifications in 2.5 s (50 ms each) it shows 160 per second.
    state.counters["cores_over_hash_time"] = benchmark::Counter(
        static_cast<double>(std::thread::hardware_concurrency()) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
  }
}

// ---- room events ---------------------------------------------------------------------------

constexpr std::size_t kEventBytes = 600;
// At one event per stream every 50 ms, a 3 s run has about 60 rounds; 1000 rooms then send about
// 60,000 events.
constexpr auto kEventPeriod = std::chrono::milliseconds(50);
constexpr auto kStreamFor = std::chrono::seconds(3);

std::vector<std::uint8_t> encodeRoom(const rl::wire::RoomMessage& m) { return rl::wire::encode(m); }
// enet_packet_create copies the bytes, so the vector may go away after the call. The packet is
// only queued here and leaves when the host is next serviced or flushed.
void sendTo(ENetPeer* p, const std::vector<std::uint8_t>& b) {
  enet_peer_send(p, 0, enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
}
// The send time as clock ticks in decimal, padded with spaces to the event size. Sender and
// receiver are the same process, so one steady clock covers both ends.
std::string stamp() {
  std::string s = std::to_string(Clock::now().time_since_epoch().count());
  s.resize(kEventBytes, ' ');
  return s;
}
double sinceStamp(const std::string& s) {
  // stoll stops at the first space, so the padding does no harm.
  auto sent = Clock::time_point(Clock::duration(std::stoll(s)));
  return std::chrono::duration<double, std::micro>(Clock::now() - sent).count();
}

struct Latency {
  std::vector<double> us;
  void report(benchmark::State& state, double seconds, std::size_t delivered) {
    std::sort(us.begin(), us.end());
    // The index is cut to a whole number and held within the list: with 50 samples, 0.99 gives 49,
    // the last one. An empty list gives 0, so a run without replies can still be reported.
    auto pct = [&](double q) { return us.empty() ? 0.0 : us[std::min(us.size() - 1, std::size_t(q * us.size()))]; };
    state.counters["rtt_p50_us"] = pct(0.50);
    state.counters["rtt_p99_us"] = pct(0.99);
    // The two callers count differently. The daemon run counts an event at the partner and again
    // when it returns, the echo run only the return, so one room shows about 40 per second there
    // against 20 here.
    state.counters["events_per_s"] = static_cast<double>(delivered) / seconds;
    state.counters["round_trips"] = static_cast<double>(us.size());
  }
};

// Pairs of players in `rooms` rooms; in each, one streams events and the other raises each back.
void BM_RoomEventRoundTrip_Daemon(benchmark::State& state) {
  const auto rooms = static_cast<std::size_t>(state.range(0));
  auto& d = daemon();
  httplib::Client c("127.0.0.1", d.http);
  std::string ticket =
      post(c, "/account/login/custom", {{"customId", uniqueId()}, {"createAccount", true}})["sessionTicket"];
  auto me = post(c, "/account/login/custom", {{"customId", "room-bench-player"}, {"createAccount", true}});
  std::string id = me["accountId"];
  std::string token = post(c, "/account/room-token", {{"appId", "bench"}}, me["sessionTicket"])["token"];
  long rssBefore = d.rssKiB();

  for (auto _ : state) {
    ENetHost* host = enet_host_create(nullptr, 2 * rooms, 1, 0, 0);
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = d.room;
    std::vector<ENetPeer*> peers;
    for (std::size_t i = 0; i < 2 * rooms; ++i) peers.push_back(enet_host_connect(host, &a, 1, 0));
    std::map<ENetPeer*, std::size_t> index;
    for (std::size_t i = 0; i < peers.size(); ++i) index[peers[i]] = i;

    std::size_t connected = 0, authed = 0, joined = 0, delivered = 0;
    Latency lat;
    rl::wire::RoomMessage auth;
    auth.op = rl::wire::RoomOp::Auth;
    auth.version = "1.0";
    auth.username = id;
    auth.token = token;
    auto authBytes = encodeRoom(auth);
    auto joinBytes = [](std::size_t room) {
      rl::wire::RoomMessage m;
      m.op = rl::wire::RoomOp::JoinOrCreate;
      m.name = "bench-room-" + std::to_string(room);
      m.visible = false;
      m.maxPlayers = 2;
      return encodeRoom(m);
    };
    bool streaming = false;
    // The second of a pair joins once it is authenticated and its partner has created the room.
    std::vector<int> readiness(rooms, 0);
    auto secondReady = [&](std::size_t room) {
      if (++readiness[room] == 2) sendTo(peers[2 * room + 1], joinBytes(room));
    };
    auto handle = [&](ENetEvent& ev) {
      std::size_t i = index[ev.peer];
      if (ev.type == ENET_EVENT_TYPE_CONNECT) {
        ++connected;
        sendTo(ev.peer, authBytes);
      } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        auto m = rl::wire::decodeRoom(ev.packet->data, ev.packet->dataLength);
        enet_packet_destroy(ev.packet);
        if (!m) return;
        if (m->op == rl::wire::RoomOp::AuthOk) {
          ++authed;
          if (i % 2 == 0)
            sendTo(ev.peer, joinBytes(i / 2));
          else
            secondReady(i / 2);
        } else if (m->op == rl::wire::RoomOp::JoinedRoom) {
          ++joined;
          if (i % 2 == 0) secondReady(i / 2);
        } else if (m->op == rl::wire::RoomOp::Event && streaming) {
          ++delivered;
          const auto& text = std::get<std::string>(m->value);
          if (m->code == 5) {
            rl::wire::RoomMessage back;
            back.op = rl::wire::RoomOp::RaiseEvent;
            back.code = 6;
            back.value = text;
            sendTo(ev.peer, encodeRoom(back));
          } else {
            lat.us.push_back(sinceStamp(text));
          }
        }
      }
    };
    auto until = [&](auto done, std::chrono::seconds limit) {
      auto end = Clock::now() + limit;
      ENetEvent ev;
      while (!done() && Clock::now() < end)
        if (enet_host_service(host, &ev, 1) > 0) do
            handle(ev);
          while (enet_host_check_events(host, &ev) > 0);
      return done();
    };
    if (!until([&] { return joined == 2 * rooms; }, std::chrono::seconds(60))) {
      std::string why = "rooms did not form: connected " + std::to_string(connected) + " authed " +
                        std::to_string(authed) + " joined " + std::to_string(joined);
      state.SkipWithError(why.c_str());
      enet_host_destroy(host);
      return;
    }
    long rssRooms = d.rssKiB();
    streaming = true;
    auto start = Clock::now(), next = start;
    ENetEvent ev;
    while (Clock::now() - start < kStreamFor) {
      if (Clock::now() >= next) {
        for (std::size_t r = 0; r < rooms; ++r) {
          rl::wire::RoomMessage e;
          e.op = rl::wire::RoomOp::RaiseEvent;
          e.code = 5;
          e.value = stamp();
          sendTo(peers[2 * r], encodeRoom(e));
        }
        next += kEventPeriod;
      }
      if (enet_host_service(host, &ev, 1) > 0) do
          handle(ev);
        while (enet_host_check_events(host, &ev) > 0);
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    lat.report(state, seconds, delivered);
    state.counters["daemon_rss_per_room_KiB"] = static_cast<double>(rssRooms - rssBefore) / static_cast<double>(rooms);
    (void)connected;
    (void)authed;
    for (auto* p : peers) enet_peer_disconnect_now(p, 0);
    enet_host_flush(host);
    enet_host_destroy(host);
  }
  (void)ticket;
}

// The same streams against an ENet host that sends each packet straight back: the transport's floor.
void BM_RoomEventRoundTrip_BareEnetEcho(benchmark::State& state) {
  const auto streams = static_cast<std::size_t>(state.range(0));
  ENetAddress sa{};
  enet_address_set_host_ip(&sa, "127.0.0.1");
  sa.port = 0;
  ENetHost* server = enet_host_create(&sa, 4000, 1, 0, 0);
  ENetAddress bound{};
  enet_socket_get_address(server->socket, &bound);
  std::atomic<bool> run{true};
  std::thread echo([&] {
    ENetEvent ev;
    while (run)
      if (enet_host_service(server, &ev, 1) > 0) do {
          if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_peer_send(ev.peer, 0, ev.packet);  // the packet goes back as is
        } while (enet_host_check_events(server, &ev) > 0);
  });
  for (auto _ : state) {
    ENetHost* host = enet_host_create(nullptr, streams, 1, 0, 0);
    std::vector<ENetPeer*> peers;
    for (std::size_t i = 0; i < streams; ++i) peers.push_back(enet_host_connect(host, &bound, 1, 0));
    std::size_t connected = 0, delivered = 0;
    Latency lat;
    ENetEvent ev;
    auto handle = [&] {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) ++connected;
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        ++delivered;
        lat.us.push_back(sinceStamp(std::string(reinterpret_cast<char*>(ev.packet->data), ev.packet->dataLength)));
        enet_packet_destroy(ev.packet);
      }
    };
    auto end = Clock::now() + std::chrono::seconds(30);
    while (connected < streams && Clock::now() < end)
      if (enet_host_service(host, &ev, 1) > 0) do
          handle();
        while (enet_host_check_events(host, &ev) > 0);
    lat.us.clear();
    delivered = 0;
    auto start = Clock::now(), next = start;
    while (Clock::now() - start < kStreamFor) {
      if (Clock::now() >= next) {
        for (auto* p : peers) {
          std::string s = stamp();
          enet_peer_send(p, 0, enet_packet_create(s.data(), s.size(), ENET_PACKET_FLAG_RELIABLE));
        }
        next += kEventPeriod;
      }
      if (enet_host_service(host, &ev, 1) > 0) do
          handle();
        while (enet_host_check_events(host, &ev) > 0);
    }
    lat.report(state, std::chrono::duration<double>(Clock::now() - start).count(), delivered);
    for (auto* p : peers) enet_peer_disconnect_now(p, 0);
    enet_host_flush(host);
    enet_host_destroy(host);
  }
  run = false;
  echo.join();
  enet_host_destroy(server);
}

// ---- the HTTP front under slow clients -----------------------------------------------------
// The same trivial JSON handler behind each front, 8 workers each (the daemon's default). Slow
// clients come from eight loopback addresses and send one header byte every 100 ms, never
// finishing; each iteration is a fresh connection's request, given up after 2 s.

struct HttplibFront {
  httplib::Server s;
  std::thread t;
  std::uint16_t port = 0;
  HttplibFront() {
    // The server takes ownership of the pool returned here.
    s.new_task_queue = [] { return new httplib::ThreadPool(8); };
    s.set_keep_alive_timeout(2);
    s.set_tcp_nodelay(true);
    s.Post("/echo", [](const httplib::Request&, httplib::Response& r) { r.set_content("{}", "application/json"); });
    // Binding happens before the thread starts, so the port is known to the constructor without
    // any hand-over between threads.
    port = static_cast<std::uint16_t>(s.bind_to_any_port("127.0.0.1"));
    t = std::thread([this] { s.listen_after_bind(); });
    while (!s.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~HttplibFront() {
    // stop() makes listen_after_bind return; without it the join would wait for ever.
    s.stop();
    t.join();
  }
};

struct MhdFront {
  std::unique_ptr<rl::server::HttpServer> s;
  std::uint16_t port = 0;
  MhdFront() {
    rl::server::HttpServerOptions o;
    o.workerThreads = 8;
    s = std::make_unique<rl::server::HttpServer>(o);
    s->postJson("/echo", [](const rl::server::HttpRequest&, const json&) { return json::object(); });
    s->start();
    // Read after start(), when the server has its port.
    port = s->port();
  }
};

class SlowClients {
 public:
  SlowClients(std::uint16_t port, int n) {
    for (int i = 0; i < n; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in from{}, to{};
      from.sin_family = to.sin_family = AF_INET;
      inet_pton(AF_INET, ("127.0.4." + std::to_string(1 + i % 8)).c_str(), &from.sin_addr);
      inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
      to.sin_port = htons(port);
      if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
          ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        // Ends inside a header value, with no line end. Each later "a" only lengthens that value,
        // so the headers are never complete.
        const char head[] = "POST /echo HTTP/1.1\r\nHost: x\r\nX-Slow: ";
        ::send(fd, head, sizeof head - 1, MSG_NOSIGNAL);
        fds_.push_back(fd);
      } else {
        ::close(fd);
      }
    }
    // Started after the list is filled, and the list does not change afterwards, so the thread
    // reads it without a lock.
    t_ = std::thread([this] {
      while (run_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Results are ignored: a connection the server has dropped stays in the list and is not
        // replaced.
        for (int fd : fds_) ::send(fd, "a", 1, MSG_NOSIGNAL);
      }
    });
  }
  ~SlowClients() {
    // The thread has to end before the sockets are closed, or it could write to a descriptor
    // number already in use for something else.
    run_ = false;
    t_.join();
    for (int fd : fds_) ::close(fd);
  }

 private:
  std::vector<int> fds_;
  std::atomic<bool> run_{true};
  std::thread t_;
};

template <class Front>
void BM_HttpFrontUnderSlowClients(benchmark::State& state) {
  Front f;
  // Declared after the front, so the slow clients are gone before the server is torn down. An
  // argument of 0 gives the undisturbed baseline.
  SlowClients slow(f.port, static_cast<int>(state.range(0)));
  // Gives the front time to accept the slow connections and receive a few of their bytes before
  // the first measured request.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  long failed = 0;
  std::vector<double> ms;
  for (auto _ : state) {
    auto t0 = Clock::now();
    httplib::Client c("127.0.0.1", f.port);
    c.set_connection_timeout(2, 0);
    c.set_read_timeout(2, 0);
    auto r = c.Post("/echo", "{}", "application/json");
    // Failures are counted rather than ending the benchmark, as they are part of the result. Their
    // waiting time goes into the samples too, so a request that times out shows as about 2000 ms.
    if (!r || r->status != 200) ++failed;
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  state.counters["failed"] = static_cast<double>(failed);
  // With the 20 fixed iterations this is ms[10]. The list must hold at least one sample.
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["max_ms"] = ms.back();
}

// Kept-alive requests from several client threads, no slow clients: the fronts' plain cost.
template <class Front>
void BM_HttpFrontKeptAlive(benchmark::State& state) {
  static Front f;  // one for all thread counts; thread-safe to start
  httplib::Client c("127.0.0.1", f.port);
  // httplib's server keeps a worker on a connection while it stays open, so the largest thread
  // count equals the 8 workers and no client waits for a free one.
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  for (auto _ : state) {
    auto r = c.Post("/echo", "{}", "application/json");
    if (!r || r->status != 200) state.SkipWithError("request failed");
  }
  state.SetItemsProcessed(state.iterations());
}

// ---- guest sign-ins while wrong e-mail passwords flood the hashing workers -----------------

void BM_GuestSignInDuringPasswordFlood(benchmark::State& state) {
  std::atomic<bool> run{true};
  std::vector<std::thread> flood;
  for (int i = 0; i < state.range(0); ++i)
    flood.emplace_back([&, i] {
      httplib::Client c("127.0.0.1", daemon().http);
      c.set_keep_alive(true);
      while (run)
        c.Post("/account/login/email",
               json{{"email", "nobody" + std::to_string(i) + "@b.co"}, {"password", "wrong"}}.dump(),
               "application/json");
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  httplib::Client c("127.0.0.1", daemon().http);
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  for (auto _ : state) post(c, "/account/login/custom", {{"customId", uniqueId()}, {"createAccount", true}});
  run = false;
  for (auto& t : flood) t.join();
  state.SetItemsProcessed(state.iterations());
}

const int kHttpThreads = 8;
BENCHMARK(BM_RecordUpdate_Daemon)->Threads(1)->Threads(kHttpThreads)->Threads(64)->UseRealTime();
BENCHMARK(BM_RecordUpdate_BareSqlite)->UseRealTime();
BENCHMARK(BM_RecordGet_Daemon)->Threads(1)->Threads(kHttpThreads)->UseRealTime();
BENCHMARK(BM_RecordGet_BareSqlite)->UseRealTime();
BENCHMARK(BM_RecordGet_BareSqliteThreads)->Threads(kHttpThreads)->UseRealTime();
BENCHMARK(BM_RecordGet_DaemonRawClient)->Threads(1)->Threads(kHttpThreads)->UseRealTime();
BENCHMARK(BM_HttpHello_BareMhd)->Threads(1)->Threads(kHttpThreads)->UseRealTime();
BENCHMARK(BM_HttpHello_BareMhdRawClient)->Threads(1)->Threads(kHttpThreads)->UseRealTime();
BENCHMARK(BM_GuestSignIn)->Threads(1)->Threads(kHttpThreads)->Threads(64)->UseRealTime();
BENCHMARK(BM_EmailSignIn)->Threads(kHttpThreads)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Argon2idVerifyAtDefaultCost)
    ->Threads(1)
    ->Threads(kHttpThreads)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RoomEventRoundTrip_Daemon)
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_HttpFrontUnderSlowClients<MhdFront>)
    ->Arg(0)
    ->Arg(64)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_HttpFrontUnderSlowClients<HttplibFront>)
    ->Arg(0)
    ->Arg(64)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_HttpFrontKeptAlive<MhdFront>)->Threads(1)->Threads(kHttpThreads)->UseRealTime();
BENCHMARK(BM_HttpFrontKeptAlive<HttplibFront>)->Threads(1)->Threads(kHttpThreads)->UseRealTime();
BENCHMARK(BM_GuestSignInDuringPasswordFlood)->Arg(0)->Arg(48)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RoomEventRoundTrip_BareEnetEcho)
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // ENet has to be initialised before the first host is created.
  enet_initialize();
  // A write to a connection the other side has closed then fails with an error instead of killing
  // the whole bench.
  signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
