#pragma once
// The daemon's HTTP front on libmicrohttpd: a few event threads own every socket, so a slow or
// idle client costs a socket and a little memory, never a worker. Complete requests run on
// bounded worker pools (a request that cannot be queued is answered "busy" at once), or, for
// routes that never wait, on the event thread itself.
//
// Limits, all settings: connections in all (at the cap the busiest source's longest-idle one makes
// room for a new one) and per source, a deadline for receiving a whole request (a byte now and
// then does not extend it), an idle time-out for kept-alive connections, a body cap, and per pool
// a queue bound and a cap on one source's queued requests.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/common/Http.h"
#include "server/common/WorkerPool.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace rl::server {

struct HttpServerOptions {
  std::string bindAddress = "127.0.0.1";
  std::uint16_t port = 0;             // 0 picks a free one
  std::string tlsCertPem, tlsKeyPem;  // both set: HTTPS
  std::size_t maxBody = 64 * 1024;
  // At the cap a new connection is admitted by closing the longest-idle one of the source holding most.
  std::size_t maxConnections = 1024;
  std::size_t connectionsPerAddress = 32;  // per source: an address, or an IPv6 /64
  int requestTimeoutSeconds = 10;
  int idleTimeoutSeconds = 5;
  int listenBacklog = 4096;      // a storm of connects waits in the kernel, not refused (capped by somaxconn)
  std::size_t eventThreads = 8;  // own the sockets; run Pool::Inline handlers
  std::size_t workerThreads = 8, workerQueue = 256;
  std::size_t passwordThreads = 2, passwordQueue = 32, passwordJobsPerSource = 4;
};

// Which workers run a route: password hashing has its own few, so a flood of sign-ins that
// hash never delays requests that do not. Inline runs on the event thread that read the request,
// saving the hand-over to a worker and back (most of a cheap request's cost): only for handlers
// that never wait, such as a read of a local store.
enum class Pool { General, Password, Inline };

struct HttpStats {
  std::size_t connections = 0;
  std::uint64_t timedOut = 0;  // closed for not sending a whole request in time
  std::uint64_t evicted = 0;   // idle ones closed to admit a new connection at the cap
  std::size_t passwordWaiting = 0, passwordRunning = 0;
};

class HttpServer {
 public:
  // Binds at once; throws std::runtime_error when it cannot.
  explicit HttpServer(HttpServerOptions options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Routes are registered before start(). A JSON POST body must be an object of clean text.
  void postJson(const std::string& path, JsonHandler handler, Pool pool = Pool::General);
  void getJson(const std::string& path, JsonHandler handler);
  // GET prefix + relative path: regular files below `dir`, never through a symbolic link.
  void serveFiles(const std::string& prefix, const std::filesystem::path& dir);

  std::uint16_t port() const { return port_; }
  void start();
  // Answers new requests 503, every request already taken as usual, then closes. Safe to call twice.
  void stop();
  HttpStats stats() const;

  struct Conn;
  struct Exchange;
  struct Reply;

 private:
  struct Route {
    JsonHandler get, post;
    Pool postPool = Pool::General;
  };
  struct Bound {  // the handler one request runs
    const JsonHandler* handler = nullptr;
    bool post = false;
    Pool pool = Pool::General;
  };
  friend struct HttpCallbacks;

  int finish(MHD_Connection* c, Exchange& ex);
  void dispatch(MHD_Connection* c, Exchange& ex, Bound route, HttpRequest req);
  Reply runJson(const Bound& route, const HttpRequest& req) const;
  Reply serveFile(const HttpRequest& req) const;
  int queue(MHD_Connection* c, Reply& r);
  void sweep();
  bool admit(const std::string& source);  // caller holds mutex_; may cut another connection

  HttpServerOptions opt_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  MHD_Daemon* mhd_ = nullptr;
  std::map<std::string, Route> routes_;
  std::string filesPrefix_;
  std::filesystem::path filesDir_;
  std::unique_ptr<WorkerPool> general_, password_;

  mutable std::mutex mutex_;  // guards conns_, connsPerSource_, cutOpen_, perSource_ and each Conn's phase
  std::set<std::shared_ptr<Conn>> conns_;
  std::map<std::string, std::size_t> connsPerSource_;  // open connections
  std::size_t cutOpen_ = 0;                            // of conns_, cut and not yet closed
  std::map<std::string, std::size_t> perSource_;       // password jobs queued or running
  std::condition_variable idle_;
  std::size_t inFlight_ = 0;  // dispatched, not yet completed
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> timedOut_{0}, evicted_{0};

  std::thread sweeper_;
  std::mutex sweepMutex_;
  std::condition_variable sweepWake_;
  bool sweepStop_ = false;
};

}  // namespace rl::server
