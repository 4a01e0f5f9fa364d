#include "server/common/HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gnutls/gnutls.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "platform/services/wire/JsonDepth.h"
#include "server/store/Store.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace rl::server {

using Clock = std::chrono::steady_clock;

// One TCP connection. `fd` is our own duplicate of the socket, so cutting a late request off
// can never hit a descriptor number that MHD has closed and the kernel handed out again.
// Only the sweeper and the accept of another connection read `reading`, `inRequest` and `since`
// from another thread, so they are atomics and a request takes no lock for them.
struct HttpServer::Conn {
  int fd = -1;
  std::string source;
  std::atomic<bool> reading{true};     // waiting for a whole request: headers, then body
  std::atomic<bool> inRequest{false};  // from its request line until its reply is sent
  // Touched only by sweep() under mutex_: a late connection is shut down and counted once,
  // although it stays in the set until MHD closes it.
  bool cut = false;
  // Steady-clock ticks, from which sweep() rebuilds the time point. They start at construction, so
  // a client that connects and sends nothing is timed as well.
  std::atomic<Clock::rep> since{Clock::now().time_since_epoch().count()};
};

// The finished answer, waiting for an event thread to send it. An open `fd` has one owner at a
// time: queue() passes it to the MHD response and sets it to -1, and onCompleted closes one that
// was never passed on.
struct HttpServer::Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  int fd = -1;  // a file to send instead of `body`
  std::uint64_t fileSize = 0;
};

// One request, from its request line to its completion.
struct HttpServer::Exchange {
  std::shared_ptr<Conn> conn;
  std::string rawUri, method;
  std::string body;
  // `started` marks MHD's first call, which brings the headers only. `tooLarge` sticks once a
  // chunk went over the cap. `dispatched` means the request was counted in inFlight_, so
  // onCompleted has to uncount it.
  bool started = false, tooLarge = false, dispatched = false;
  std::string countedSource;  // set while it holds one of its source's password places
  // Empty until there is an answer. A worker fills it while the connection is suspended, and
  // onAccess takes a filled one as the signal to queue it.
  std::optional<Reply> reply;
};

namespace {

HttpServer::Reply jsonError(int status, const std::string& code, const std::string& message) {
  return {status, errorBody(code, message), "application/json", -1, 0};
}

// Returns -1 for anything that is not a hex digit; percentDecode tests for that before it combines
// the two halves.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// False on a broken escape or when the result is not clean text (a "%00" in particular).
bool percentDecode(std::string_view in, bool plusIsSpace, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%') {
      // Both digits must be there: in "a%4" the escape starts at 1, and 1 + 2 reaches the size of
      // 3, so it is refused. "%41" passes and gives 4 * 16 + 1 = 65, the letter A.
      if (i + 2 >= in.size()) return false;
      int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (plusIsSpace && in[i] == '+') {
      out += ' ';
    } else {
      out += in[i];
    }
  }
  return isCleanText(out);
}

// Returns the full client address and sets `source`, the key that limits are counted under. For
// IPv4 the two are equal. For IPv6 the source is the /64 network, since one client commonly holds
// a whole /64 and could otherwise change its key at will.
std::string addressText(const sockaddr* sa, std::string& source) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (!sa) return source = "unknown";
  if (sa->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
    return source = buf;
  }
  if (sa->sa_family == AF_INET6) {
    const auto& a6 = reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr;
    // An IPv4 client on an IPv6 socket shows up as a mapped address, with its IPv4 bytes in the
    // last four of sixteen. Unwrapping it gives the client the same source on either kind of
    // socket.
    if (IN6_IS_ADDR_V4MAPPED(&a6)) {
      inet_ntop(AF_INET, a6.s6_addr + 12, buf, sizeof buf);
      return source = buf;
    }
    inet_ntop(AF_INET6, &a6, buf, sizeof buf);
    in6_addr prefix{};
    // Copies the first 8 of 16 bytes, which are the 64 bits of the prefix; the rest stays zero
    // from the initializer.
    std::memcpy(prefix.s6_addr, a6.s6_addr, 8);
    char p[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &prefix, p, sizeof p);
    source = std::string(p) + "/64";
    return buf;
  }
  return source = "unknown";
}

// Goes by the text after the last dot, in lower case, so "a.tar.PNG" counts as png. A name with no
// dot or an unlisted ending is sent as plain bytes.
const char* contentTypeOf(const std::string& name) {
  auto dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  if (ext == "json") return "application/json";
  if (ext == "txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

int openListening(const std::string& address, std::uint16_t port, int backlog, std::uint16_t& bound) {
  addrinfo hints{}, *res = nullptr;
  hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
  hints.ai_socktype = SOCK_STREAM;
  if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 || !res)
    throw std::runtime_error("bad HTTP bind address " + address);
  // Non-blocking: every event thread wakes for a new connection, and the losers must not block in accept.
  int fd = ::socket(res->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int yes = 1;
  bool ok = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
            ::bind(fd, res->ai_addr, res->ai_addrlen) == 0 && ::listen(fd, backlog) == 0;
  freeaddrinfo(res);
  if (!ok) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot bind HTTP port " + std::to_string(port) + " on " + address);
  }
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
  bound = ntohs(ss.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                                         : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  return fd;
}

// Loads the pair into throwaway credentials just to see whether GnuTLS accepts it, so a bad
// certificate or key fails in the constructor and not later in start(). The const_casts are there
// because gnutls_datum_t has no const form.
void checkTlsPair(const std::string& cert, const std::string& key) {
  gnutls_certificate_credentials_t cred = nullptr;
  gnutls_certificate_allocate_credentials(&cred);
  gnutls_datum_t c{reinterpret_cast<unsigned char*>(const_cast<char*>(cert.data())),
                   static_cast<unsigned>(cert.size())};
  gnutls_datum_t k{reinterpret_cast<unsigned char*>(const_cast<char*>(key.data())), static_cast<unsigned>(key.size())};
  int rc = gnutls_certificate_set_x509_key_mem2(cred, &c, &k, GNUTLS_X509_FMT_PEM, nullptr, 0);
  gnutls_certificate_free_credentials(cred);
  if (rc < 0) throw std::runtime_error("cannot load the TLS certificate or key");
}

void mhdLog(void*, const char* fmt, va_list ap) {
  char buf[512];
  // A message longer than 511 characters is cut off here, still with its terminating zero.
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  std::string line = buf;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  spdlog::debug("http: {}", line);
}

// Our own decoding (with its refusal of NUL) needs the URL as it came.
std::size_t keepEscaped(void*, MHD_Connection*, char* s) { return std::strlen(s); }

}  // namespace

struct HttpCallbacks {
  // libmicrohttpd splits its connection limit evenly over the event threads, while the kernel
  // hands new connections to whichever thread wakes first: with a thousand clients one thread
  // reached its share and closed connections the limit in all still had room for. The limit is
  // therefore kept here, over all threads (a few accepts under way at once may pass it by one each).
  static MHD_Result onAccept(void* cls, const sockaddr* addr, socklen_t) {
    auto* self = static_cast<HttpServer*>(cls);
    std::string source;
    addressText(addr, source);
    std::lock_guard lock(self->mutex_);
    return self->admit(source) ? MHD_YES : MHD_NO;
  }

  static void* onUri(void*, const char* uri, MHD_Connection* c) {
    auto* ex = new HttpServer::Exchange;
    ex->rawUri = uri ? uri : "";
    // The holder changes only on this connection's own event thread, so no lock.
    if (const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        info && info->socket_context) {
      ex->conn = *static_cast<std::shared_ptr<HttpServer::Conn>*>(info->socket_context);
      ex->conn->inRequest = true;
    }
    return ex;
  }

  static void onConnection(void* cls, MHD_Connection* c, void** socketContext, MHD_ConnectionNotificationCode toe) {
    auto* self = static_cast<HttpServer*>(cls);
    if (toe == MHD_CONNECTION_NOTIFY_STARTED) {
      auto conn = std::make_shared<HttpServer::Conn>();
      if (const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD))
        conn->fd = ::fcntl(info->connect_fd, F_DUPFD_CLOEXEC, 0);
      if (const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
        addressText(info->client_addr, conn->source);
      std::lock_guard lock(self->mutex_);
      self->conns_.insert(conn);
      ++self->connsPerSource_[conn->source];
      *socketContext = new std::shared_ptr<HttpServer::Conn>(conn);
      return;
    }
    auto* holder = static_cast<std::shared_ptr<HttpServer::Conn>*>(*socketContext);
    if (!holder) return;
    {
      std::lock_guard lock(self->mutex_);
      auto& conn = *holder;
      if (conn->fd >= 0) ::close(conn->fd);
      conn->fd = -1;
      conn->reading = false;
      if (self->conns_.erase(conn) != 0) {
        if (auto it = self->connsPerSource_.find(conn->source); it != self->connsPerSource_.end() && --it->second == 0)
          self->connsPerSource_.erase(it);
        if (conn->cut) --self->cutOpen_;
      }
    }
    delete holder;
    *socketContext = nullptr;
  }

  static void onCompleted(void* cls, MHD_Connection*, void** conCls, MHD_RequestTerminationCode) {
    auto* self = static_cast<HttpServer*>(cls);
    auto* ex = static_cast<HttpServer::Exchange*>(*conCls);
    if (!ex) return;
    // `fd` is written on this same event thread only.
    if (ex->conn && ex->conn->fd >= 0) {
      ex->conn->since = Clock::now().time_since_epoch().count();  // the next request's deadline starts now
      ex->conn->reading = true;
      ex->conn->inRequest = false;
    }
    if (ex->dispatched) {
      std::lock_guard lock(self->mutex_);
      if (--self->inFlight_ == 0) self->idle_.notify_all();
    }
    if (ex->reply && ex->reply->fd >= 0) ::close(ex->reply->fd);
    delete ex;
    *conCls = nullptr;
  }

  static MHD_Result onAccess(void* cls, MHD_Connection* c, const char*, const char* method, const char*,
                             const char* upload, std::size_t* uploadSize, void** conCls) {
    auto* self = static_cast<HttpServer*>(cls);
    auto* ex = static_cast<HttpServer::Exchange*>(*conCls);
    if (!ex) *conCls = ex = new HttpServer::Exchange;
    if (!ex->started) {
      ex->started = true;
      ex->method = method ? method : "";
      return MHD_YES;
    }
    if (*uploadSize) {
      // Over the cap the rest is read and dropped: closing on an unread body would reset the
      // connection and lose the 413 on its way.
      if (ex->body.size() + *uploadSize > self->opt_.maxBody)
        ex->tooLarge = true;
      else
        ex->body.append(upload, *uploadSize);
      *uploadSize = 0;
      return MHD_YES;
    }
    if (ex->reply) return self->queue(c, *ex->reply) ? MHD_YES : MHD_NO;
    if (ex->dispatched) return MHD_YES;
    return self->finish(c, *ex) ? MHD_YES : MHD_NO;
  }
};

HttpServer::HttpServer(HttpServerOptions options) : opt_(std::move(options)) {
  // Checked before the socket is opened, so a bad pair leaves no port bound.
  if (!opt_.tlsCertPem.empty()) checkTlsPair(opt_.tlsCertPem, opt_.tlsKeyPem);
  listenFd_ = openListening(opt_.bindAddress, opt_.port, opt_.listenBacklog, port_);
  general_ = std::make_unique<WorkerPool>(opt_.workerThreads, opt_.workerQueue);
  password_ = std::make_unique<WorkerPool>(opt_.passwordThreads, opt_.passwordQueue);
}

HttpServer::~HttpServer() {
  stop();
  // Only a server whose start() did not succeed still owns the socket here.
  if (listenFd_ >= 0) ::close(listenFd_);
}

// GET and POST on one path share a Route, and registering the same method again replaces its
// handler. Event threads read routes_ without a lock, and dispatched jobs keep pointers into it,
// so it must not change once the server runs.
void HttpServer::postJson(const std::string& path, JsonHandler handler, Pool pool) {
  auto& r = routes_[path];
  r.post = std::move(handler);
  r.postPool = pool;
}

void HttpServer::getJson(const std::string& path, JsonHandler handler) { routes_[path].get = std::move(handler); }

// There is one prefix and one folder; a second call replaces the first.
void HttpServer::serveFiles(const std::string& prefix, const std::filesystem::path& dir) {
  filesPrefix_ = prefix;
  filesDir_ = dir;
}

void HttpServer::start() {
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
  bool tls = !opt_.tlsCertPem.empty();
  if (tls) flags |= MHD_USE_TLS;
  // A few event threads carry every socket; only Inline handlers run on them.
  std::vector<MHD_OptionItem> o{
      {MHD_OPTION_LISTEN_SOCKET, listenFd_, nullptr},
      {MHD_OPTION_THREAD_POOL_SIZE, static_cast<intptr_t>(std::max<std::size_t>(opt_.eventThreads, 1)), nullptr},
      // Only a backstop: ours in onAccept is the limit, and a connection it cut to admit another
      // stays open until its event thread closes it.
      {MHD_OPTION_CONNECTION_LIMIT,
       static_cast<intptr_t>(2 * opt_.maxConnections * std::max<std::size_t>(opt_.eventThreads, 1)), nullptr},
      {MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<intptr_t>(opt_.connectionsPerAddress), nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, opt_.idleTimeoutSeconds, nullptr},
      {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&mhdLog), nullptr},
      {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&HttpCallbacks::onUri), this},
      {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&HttpCallbacks::onConnection), this},
      {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&HttpCallbacks::onCompleted), this},
      {MHD_OPTION_UNESCAPE_CALLBACK, reinterpret_cast<intptr_t>(&keepEscaped), nullptr},
  };
  if (tls) {
    o.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(opt_.tlsCertPem.c_str())});
    o.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(opt_.tlsKeyPem.c_str())});
  }
  o.push_back({MHD_OPTION_END, 0, nullptr});
  mhd_ = MHD_start_daemon(flags, 0, &HttpCallbacks::onAccept, this,
                          reinterpret_cast<MHD_AccessHandlerCallback>(&HttpCallbacks::onAccess), this, MHD_OPTION_ARRAY,
                          o.data(), MHD_OPTION_END);
  if (!mhd_) throw std::runtime_error(tls ? "cannot start HTTPS (certificate or key)" : "cannot start HTTP");
  listenFd_ = -1;  // MHD's now: it closes the socket when it stops
  sweeper_ = std::thread([this] {
    std::unique_lock lock(sweepMutex_);
    while (!sweepStop_) {
      sweepWake_.wait_for(lock, std::chrono::milliseconds(200));
      sweep();
    }
  });
}

bool HttpServer::admit(const std::string& source) {
  auto held = [&](const std::string& s) {
    auto it = connsPerSource_.find(s);
    return it == connsPerSource_.end() ? std::size_t{0} : it->second;
  };
  if (held(source) >= opt_.connectionsPerAddress) return false;
  // Connections already cut are on their way out and no longer count.
  if (conns_.size() - cutOpen_ < opt_.maxConnections) return true;
  // Full: the source holding most gives up the connection idle the longest. A handful of sources
  // could otherwise hold every connection and keep each new one out. A request in progress is
  // never cut; with none idle the new connection is refused.
  std::shared_ptr<Conn> oldest;
  std::size_t most = 0;
  for (const auto& c : conns_) {
    if (c->inRequest || c->cut || c->fd < 0) continue;
    std::size_t n = held(c->source);
    if (n > most || (n == most && oldest && c->since < oldest->since)) oldest = c, most = n;
  }
  if (!oldest) return false;
  // MHD sees the end of the stream on its next read and closes the connection itself.
  ::shutdown(oldest->fd, SHUT_RDWR);
  oldest->cut = true;
  ++cutOpen_;
  ++evicted_;
  return true;
}

void HttpServer::sweep() {
  auto now = Clock::now();
  auto limit = std::chrono::seconds(opt_.requestTimeoutSeconds);
  std::lock_guard lock(mutex_);
  for (const auto& c : conns_)
    if (c->reading && !c->cut && c->fd >= 0 && now - Clock::time_point(Clock::duration(c->since.load())) > limit) {
      // MHD sees the end of the stream on its next read and closes the connection itself.
      ::shutdown(c->fd, SHUT_RDWR);
      c->cut = true;
      ++cutOpen_;
      ++timedOut_;
    }
}

void HttpServer::stop() {
  if (!mhd_) return;
  // From here every new request is answered 503 ShuttingDown. The listen socket stays open until
  // MHD stops: quiescing it races with MHD's own epoll bookkeeping (0.9.75 aborts on that).
  stopping_ = true;
  // Every request already taken is run and answered; a suspended connection must be resumed
  // before MHD may stop.
  general_->stop();
  password_->stop();
  {
    // Waits for onCompleted to bring the count to zero, at most five seconds, so a client that
    // does not read its answer can't hold up the shutdown.
    std::unique_lock lock(mutex_);
    idle_.wait_for(lock, std::chrono::seconds(5), [&] { return inFlight_ == 0; });
  }
  // Called without mutex_, because the event threads need that lock in onConnection and
  // onCompleted before they can end.
  MHD_stop_daemon(mhd_);
  mhd_ = nullptr;
  {
    // The sweeper checks the flag with this lock held, so the change can't fall between its check
    // and its wait.
    std::lock_guard lock(sweepMutex_);
    sweepStop_ = true;
  }
  sweepWake_.notify_all();
  if (sweeper_.joinable()) sweeper_.join();
}

HttpStats HttpServer::stats() const {
  HttpStats s;
  {
    std::lock_guard lock(mutex_);
    s.connections = conns_.size();
  }
  s.timedOut = timedOut_.load();
  s.evicted = evicted_.load();
  s.passwordWaiting = password_->waiting();
  s.passwordRunning = password_->running();
  return s;
}

namespace {
struct HeaderSink {
  std::map<std::string, std::string>* out;
};
MHD_Result collectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
  if (!key) return MHD_YES;
  std::string k = key;
  // Header names ignore case in HTTP, so they are stored in lower case and must be looked up that
  // way. When a header is repeated, the last value stays.
  for (auto& ch : k) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  (*static_cast<HeaderSink*>(cls)->out)[k] = value ? value : "";
  return MHD_YES;
}
}  // namespace

int HttpServer::finish(MHD_Connection* c, Exchange& ex) {
  if (ex.conn) ex.conn->reading = false;
  auto answer = [&](Reply r) {
    ex.reply = std::move(r);
    return queue(c, *ex.reply);
  };
  HttpRequest req;
  if (const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
    req.remoteAddress = addressText(info->client_addr, req.source);
  HeaderSink sink{&req.headers};
  MHD_get_connection_values(c, MHD_HEADER_KIND, &collectHeader, &sink);
  std::string_view uri = ex.rawUri;
  auto q = uri.find('?');
  if (!percentDecode(uri.substr(0, q), false, req.path))
    return answer(jsonError(400, "InvalidPath", "the path holds a NUL character, a broken escape or bad UTF-8"));
  if (q != std::string_view::npos) {
    std::string_view query = uri.substr(q + 1);
    while (!query.empty()) {
      auto amp = query.find('&');
      std::string_view pair = query.substr(0, amp);
      auto eq = pair.find('=');
      std::string k, v;
      if (!percentDecode(pair.substr(0, eq), true, k) ||
          (eq != std::string_view::npos && !percentDecode(pair.substr(eq + 1), true, v)))
        return answer(
            jsonError(400, "InvalidText", "a query parameter holds a NUL character, a broken escape or bad UTF-8"));
      if (!k.empty()) req.params[k] = v;
      if (amp == std::string_view::npos) break;
      query.remove_prefix(amp + 1);
    }
  }
  req.method = ex.method;
  if (ex.tooLarge) return answer(jsonError(413, "RequestTooLarge", "the request body is too large"));
  if (stopping_) return answer(jsonError(503, "ShuttingDown", "the server is shutting down; try again shortly"));
  req.body = std::move(ex.body);

  bool isGet = req.method == "GET" || req.method == "HEAD";
  if (!filesPrefix_.empty() && isGet && req.path.compare(0, filesPrefix_.size(), filesPrefix_) == 0) {
    dispatch(c, ex, Bound{}, std::move(req));
    return MHD_YES;
  }
  auto it = routes_.find(req.path);
  if (it == routes_.end()) return answer(jsonError(404, "UnknownOperation", "no such operation"));
  const Route& r = it->second;
  Bound b;
  if (req.method == "POST" && r.post)
    b = {&r.post, true, r.postPool};
  else if (isGet && r.get)
    b = {&r.get, false, Pool::General};
  else
    return answer(jsonError(405, "MethodNotAllowed", std::string("use ") + (r.post ? "POST" : "GET")));
  if (b.pool == Pool::Inline) {
    Reply reply = runJson(b, req);
    spdlog::debug("{} {} {}", loggable(req.method, 8), loggable(req.path, 128), reply.status);
    return answer(std::move(reply));
  }
  dispatch(c, ex, b, std::move(req));
  return MHD_YES;
}

// Must run on the event thread of this connection. Each path out of here either queues a reply or
// resumes the connection; a path that did neither would leave the client hanging.
void HttpServer::dispatch(MHD_Connection* c, Exchange& ex, Bound route, HttpRequest req) {
  bool hashing = route.handler && route.pool == Pool::Password;
  if (hashing) {
    std::lock_guard lock(mutex_);
    auto& n = perSource_[req.source];
    // With a limit of 4, a source's fifth job is refused while four are queued or running. The
    // refusal comes before the suspend and the in-flight count, so nothing has to be undone.
    if (n >= opt_.passwordJobsPerSource) {
      ex.reply = jsonError(429, "TooManyRequests", "too many sign-ins at once from this address; try again shortly");
      queue(c, *ex.reply);
      return;
    }
    ++n;
    ex.countedSource = req.source;
  }
  {
    std::lock_guard lock(mutex_);
    ++inFlight_;
  }
  ex.dispatched = true;
  // Must come before the job is submitted: a quick worker could otherwise resume a connection that
  // is not suspended yet.
  MHD_suspend_connection(c);
  Exchange* e = &ex;
  // Gives the source's place back, at most once, as it clears countedSource. Entries that reach
  // zero are erased, so the map does not keep every address ever seen.
  auto release = [this, e] {
    if (e->countedSource.empty()) return;
    std::lock_guard lock(mutex_);
    if (auto it = perSource_.find(e->countedSource); it != perSource_.end() && --it->second == 0) perSource_.erase(it);
    e->countedSource.clear();
  };
  // The raw pointers hold because MHD does not complete a suspended request. Once resumed, the
  // event thread may answer and delete the Exchange at any moment, so the resume has to be the
  // last step.
  auto job = [this, c, e, route, release, req = std::move(req)] {
    Reply r = route.handler ? runJson(route, req) : serveFile(req);
    spdlog::debug("{} {} {}", loggable(req.method, 8), loggable(req.path, 128), r.status);
    e->reply = std::move(r);
    release();
    MHD_resume_connection(c);
  };
  WorkerPool& pool = hashing ? *password_ : *general_;
  if (!pool.trySubmit(std::move(job))) {
    // The job won't run, so its place is given back here. The resumed connection then collects the
    // 503 in onAccess like any other reply, and onCompleted lowers inFlight_.
    release();
    ex.reply = stopping_ ? jsonError(503, "ShuttingDown", "the server is shutting down; try again shortly")
                         : jsonError(503, "ServerBusy", "the server is busy; try again shortly");
    MHD_resume_connection(c);
  }
}

HttpServer::Reply HttpServer::runJson(const Bound& route, const HttpRequest& req) const {
  try {
    nlohmann::json body = nlohmann::json::object();
    if (route.post) {
      // Before parsing: our checks and the handlers walk the tree by recursion.
      if (!wire::jsonDepthWithin(req.body))
        return jsonError(400, "InvalidJson",
                         "the request body nests deeper than " + std::to_string(wire::kMaxJsonDepth) + " levels");
      if (!req.body.empty()) body = nlohmann::json::parse(req.body, nullptr, false);
      if (body.is_discarded()) return jsonError(400, "InvalidJson", "the request body is not valid JSON");
      if (!body.is_object()) return jsonError(400, "InvalidJson", "the request body must be a JSON object");
      requireCleanText(body);
    }
    nlohmann::json out = (*route.handler)(req, body);
    return {200, out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json", -1, 0};
  } catch (const HttpError& e) {
    return jsonError(e.status, e.code, e.message);
  } catch (const StorageFull&) {
    // The store logs it, once; the client may try again later and loses nothing stored before.
    return jsonError(507, "StorageFull", "the server has no room to store this now; try again later");
  } catch (const std::exception& e) {
    // Store and library errors name tables and states, never request contents.
    spdlog::error("{} {}: {}", loggable(req.method, 8), loggable(req.path, 128), e.what());
    return jsonError(500, "InternalError", "the request could not be completed");
  }
}

HttpServer::Reply HttpServer::serveFile(const HttpRequest& req) const {
  auto notFound = [] { return jsonError(404, "NotFound", "no such file"); };
  std::vector<std::string> segments;
  std::string_view rel = std::string_view(req.path).substr(filesPrefix_.size());
  // The path is already decoded, so an escaped ".." is refused like a plain one. With a prefix of
  // "/files/", "/files/img//a.png" gives the segments "img" and "a.png".
  while (!rel.empty()) {
    auto slash = rel.find('/');
    std::string segment(rel.substr(0, slash));
    if (segment == "." || segment == "..") return notFound();
    if (!segment.empty()) segments.push_back(segment);
    if (slash == std::string_view::npos) break;
    rel.remove_prefix(slash + 1);
  }
  if (segments.empty()) return notFound();
  // Component by component with O_NOFOLLOW: a symbolic link anywhere below the folder is refused,
  // and nothing can swap one in between a check and the open.
  int dir = ::open(filesDir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Opens every segment but the last as a folder, closing each parent once its child is open. For
  // "img" and "a.png" it runs once; a failed open leaves dir at -1 and ends the loop.
  for (std::size_t i = 0; dir >= 0 && i + 1 < segments.size(); ++i) {
    int next = ::openat(dir, segments[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dir);
    dir = next;
  }
  if (dir < 0) return notFound();
  // O_NONBLOCK matters for a named pipe: a plain open would block the worker until something wrote
  // to it.
  int fd = ::openat(dir, segments.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  ::close(dir);
  struct stat st {};
  // Asks the open descriptor, not the path, so type and size belong to the very file that will be
  // sent.
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    return notFound();
  }
  Reply r;
  r.contentType = contentTypeOf(segments.back());
  r.fd = fd;
  r.fileSize = static_cast<std::uint64_t>(st.st_size);
  return r;
}

// Builds and queues one response, on an event thread. When MHD can't create it, r.fd keeps its
// value and onCompleted closes the file.
int HttpServer::queue(MHD_Connection* c, Reply& r) {
  MHD_Response* resp = nullptr;
  if (r.fd >= 0) {
    resp = MHD_create_response_from_fd64(r.fileSize, r.fd);
    if (resp) r.fd = -1;  // the response owns it now
  } else {
    resp = MHD_create_response_from_buffer(r.body.size(), r.body.data(), MHD_RESPMEM_MUST_COPY);
  }
  if (!resp) return MHD_NO;
  MHD_add_response_header(resp, MHD_HTTP_HEADER_CONTENT_TYPE, r.contentType.c_str());
  // Keeps clients from sending further requests on this connection while the server shuts down.
  if (stopping_) MHD_add_response_header(resp, MHD_HTTP_HEADER_CONNECTION, "close");
  MHD_Result ok = MHD_queue_response(c, static_cast<unsigned>(r.status), resp);
  // Drops only this function's reference; a queued response holds its own until it has been sent.
  MHD_destroy_response(resp);
  return ok;
}

}  // namespace rl::server
