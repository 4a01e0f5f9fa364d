/*
 * Runs a daemon inside the test process and drives it over HTTP, plain TCP and ENet. A fixture
 * makes a temporary folder and a store URL, then a TestDaemon, which fills in its settings and
 * boots; tear-down destroys the daemon before it deletes the folder. The HTTP helpers open a new
 * connection for each request and turn the answer into a Reply, whose status stays 0 when no
 * answer came. The ENet clients keep received packets in an inbox that fills only while a waiting
 * or pumping call services the host.
 */
#include "TestDaemon.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <pqxx/pqxx>

#include <algorithm>
#include <cstdlib>
#include <random>

namespace rl::test {

namespace {
std::string randomName() {
  // Tests make stores from several threads at once.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  return std::to_string(rng());
}
}  // namespace

std::string freshStoreUrl(const std::string& kind, const std::filesystem::path& dir) {
  if (kind == "sqlite") return "sqlite:" + (dir / "store.db").string();
  const char* base = std::getenv("RACKLINE_TEST_PG_URL");
  if (!base || !*base) return {};
  // A lower-case letter followed by digits means the same to PostgreSQL quoted or unquoted, so the
  // quoted CREATE SCHEMA and the bare name in the URL agree.
  std::string schema = "t" + randomName();
  {
    // The schema is committed on a connection of its own, so it exists before a daemon connects
    // with the returned URL.
    pqxx::connection c(base);
    pqxx::work w(c);
    w.exec("CREATE SCHEMA " + w.quote_name(schema));
    w.commit();
  }
  std::string url = base;
  // A base without a query gets "?options=..." and one ending in "?a=b" gets "&options=...". The
  // value holds an equals sign itself, hence %3D: the server receives -csearch_path=t123, and
  // unqualified table names resolve in that schema.
  url += (url.find('?') == std::string::npos ? "?" : "&");
  return url + "options=-csearch_path%3D" + schema;
}

std::string storeName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

void StoreTest::SetUp() {
  tmp = std::filesystem::temp_directory_path() / ("rackline-test-" + randomName());
  std::filesystem::create_directories(tmp);
  std::string url = freshStoreUrl(GetParam(), tmp);
  // GTEST_SKIP returns from SetUp, so d stays null. TearDown still runs after a skip; resetting a
  // null d does nothing, and the folder is removed as usual.
  if (url.empty()) GTEST_SKIP() << "RACKLINE_TEST_PG_URL is not set; PostgreSQL store not tested in this run";
  // SetUp runs after construction, so this call reaches a derived fixture's tweak(). It happens
  // inside the TestDaemon constructor, before the daemon is built.
  d = std::make_unique<TestDaemon>(url, [this](server::Settings& s) { tweak(s); });
}

void StoreTest::TearDown() {
  // The daemon has the store open, so it is destroyed before the folder under it is removed. The
  // error_code overload keeps a failed removal from throwing out of the tear-down.
  d.reset();
  std::error_code ec;
  std::filesystem::remove_all(tmp, ec);
}

void SqliteDaemonTest::SetUp() {
  tmp = std::filesystem::temp_directory_path() / ("rackline-test-" + randomName());
  std::filesystem::create_directories(tmp);
  d = std::make_unique<TestDaemon>("sqlite:" + (tmp / "store.db").string());
}

void SqliteDaemonTest::TearDown() {
  d.reset();
  std::error_code ec;
  std::filesystem::remove_all(tmp, ec);
}

// An exception from building or starting the daemon leaves this constructor, which is how a test
// can check that a bad store is refused.
TestDaemon::TestDaemon(const std::string& storeUrl, std::function<void(server::Settings&)> tweak) {
  dir_ = std::filesystem::temp_directory_path() / ("rackline-daemon-" + randomName());
  std::filesystem::create_directories(dir_);
  // Port 0 lets the system pick a free port, so several daemons can run side by side. The real
  // number has to be asked of the daemon once it is up.
  settings_.httpPort = settings_.roomPort = settings_.chatPort = settings_.roomMorePorts = settings_.chatMorePorts = 0;
  settings_.dataDir = dir_;
  settings_.storeUrl = storeUrl;
  // Low Argon2id cost keeps the suite fast; the cost itself is the daemon's setting.
  settings_.passwordOpsLimit = 1;
  settings_.passwordMemLimit = 64 * 1024;
  settings_.httpThreads = 4;
  settings_.maxPeers = 64;
  settings_.roomHosts = settings_.chatHosts = 1;  // tests of several hosts ask for them
  // Every test client comes from 127.0.0.1; per-address limits are met only where a test lowers them.
  settings_.httpConnectionsPerAddress = 256;
  settings_.peersPerAddress = 64;
  settings_.accountsPerSourcePerHour = 1000000;
  // The tweak comes after the defaults, so it can override each of them, and before boot(), which
  // reads the result. The settings are kept, so a restart uses the tweaked values too.
  if (tweak) tweak(settings_);
  boot();
}

TestDaemon::~TestDaemon() {
  daemon_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void TestDaemon::boot() {
  daemon_ = std::make_unique<server::Daemon>(settings_);
  daemon_->start();
}

void TestDaemon::restart(const std::function<void()>& between) {
  // boot() builds the new daemon before it assigns the pointer, so without this reset two daemons
  // would hold the same store for a moment. It also ensures that `between` runs with the old one
  // gone.
  daemon_.reset();
  if (between) between();
  boot();
}

Reply TestDaemon::postRaw(const std::string& path, const std::string& body, const std::string& bearer) {
  httplib::Client c(settings_.bindAddress, daemon_->httpPort());
  httplib::Headers h;
  if (!bearer.empty()) h.emplace("Authorization", "Bearer " + bearer);
  auto r = c.Post(path.c_str(), h, body, "application/json");
  if (!r) return {};
  // With exceptions turned off, a body that is not JSON gives a discarded value instead of a
  // throw, so the status can still be checked.
  return {r->status, json::parse(r->body, nullptr, false)};
}

Reply TestDaemon::post(const std::string& path, const json& body, const std::string& bearer) {
  return postRaw(path, body.dump(), bearer);
}

Reply TestDaemon::get(const std::string& path, const std::string& bearer) {
  httplib::Client c(settings_.bindAddress, daemon_->httpPort());
  httplib::Headers h;
  if (!bearer.empty()) h.emplace("Authorization", "Bearer " + bearer);
  auto r = c.Get(path.c_str(), h);
  if (!r) return {};
  return {r->status, json::parse(r->body, nullptr, false)};
}

Reply TestDaemon::postFrom(const std::string& source, const std::string& path, const json& body,
                           const std::string& bearer) {
  return rawHttp(daemon_->httpPort(), source, "POST", path, body.dump(), bearer);
}

RawSocket::RawSocket(std::uint16_t port, const std::string& source) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{}, to{};
  from.sin_family = to.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  to.sin_port = htons(port);
  // The source port is left at 0, so bind() fixes only the address and the system picks the port.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd_);
    // -1 is the one mark of a dead connection: connected() reads it, and send() and the read loop
    // give up on it.
    fd_ = -1;
  }
}

RawSocket::~RawSocket() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawSocket::send(const std::string& bytes) {
  if (fd_ < 0) return false;
  // MSG_NOSIGNAL: a write to a connection the daemon closed must fail, not kill the test.
  return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

std::string RawSocket::readUntilClosed(std::chrono::milliseconds wait) {
  std::string out;
  auto end = std::chrono::steady_clock::now() + wait;
  while (fd_ >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    // The time left is worked out anew each round, so a slow trickle does not restart the wait. It
    // is clamped at 0 because poll() takes a negative time-out as endless.
    if (::poll(&p, 1, static_cast<int>(std::max<long>(0, left.count()))) <= 0) break;
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    // 0 is an orderly close and a negative result an error such as a reset; both count as closed.
    // A time-out leaves fd_ open, which is what closedWithin() tells apart.
    if (n <= 0) {
      ::close(fd_);
      fd_ = -1;
      break;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

bool RawSocket::closedWithin(std::chrono::milliseconds wait) {
  // The bytes read here are dropped. A socket that never connected also yields true, so a test
  // should check connected() first.
  readUntilClosed(wait);
  return fd_ < 0;
}

Reply rawHttp(std::uint16_t port, const std::string& source, const std::string& method, const std::string& path,
              const std::string& body, const std::string& bearer) {
  RawSocket s(port, source);
  // "Connection: close" makes the server end the connection after its answer, and that end is how
  // the read below knows the answer is complete.
  std::string req = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (!bearer.empty()) req += "Authorization: Bearer " + bearer + "\r\n";
  if (method == "POST")
    req += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  req += "\r\n" + body;
  if (!s.send(req)) return {};
  std::string reply = s.readUntilClosed(std::chrono::seconds(10));
  auto sp = reply.find(' ');
  auto head = reply.find("\r\n\r\n");
  if (sp == std::string::npos || head == std::string::npos) return {};
  // In "HTTP/1.1 200 OK" the first space is at index 8, so atoi reads from index 9 and stops after
  // 200. The body starts 4 bytes past the start of the blank line's marker.
  return {std::atoi(reply.c_str() + sp + 1), json::parse(reply.substr(head + 4), nullptr, false)};
}

std::pair<std::string, std::string> TestDaemon::guest(const std::string& customId) {
  auto r = post("/account/login/custom", {{"customId", customId}, {"createAccount", true}});
  EXPECT_EQ(r.status, 200) << r.body.dump();
  return {r.body.value("accountId", ""), r.body.value("sessionTicket", "")};
}

std::string TestDaemon::roomToken(const std::string& ticket) {
  auto r = post("/account/room-token", {{"appId", " app "}}, ticket);
  EXPECT_EQ(r.status, 200) << r.body.dump();
  return r.body.value("token", "");
}

EnetClient::EnetClient(std::uint16_t port) {
  if (!open(port, "", std::chrono::seconds(3))) ADD_FAILURE() << "cannot connect to port " << port;
}

EnetClient::EnetClient(std::uint16_t port, const std::string& source, std::chrono::milliseconds connectTimeout,
                       const std::string& host) {
  open(port, source, connectTimeout, host);
}

bool EnetClient::open(std::uint16_t port, const std::string& source, std::chrono::milliseconds connectTimeout,
                      const std::string& host) {
  enet_initialize();
  ENetAddress from{};
  if (!source.empty()) enet_address_set_host_ip(&from, source.c_str());
  host_ = enet_host_create(source.empty() ? nullptr : &from, 1, 1, 0, 0);
  ENetAddress a{};
  enet_address_set_host_ip(&a, host.c_str());
  a.port = port;
  // This only starts the handshake; the connection exists once the service call below reports the
  // connect event.
  peer_ = enet_host_connect(host_, &a, 1, 0);
  ENetEvent ev;
  if (enet_host_service(host_, &ev, static_cast<enet_uint32>(connectTimeout.count())) <= 0 ||
      ev.type != ENET_EVENT_TYPE_CONNECT) {
    // The flag makes connected() false and keeps the destructor from disconnecting a peer that is
    // already reset. The host stays allocated until the destructor.
    enet_peer_reset(peer_);
    disconnected_ = true;
    return false;
  }
  return true;
}

EnetClient::~EnetClient() {
  if (!disconnected_) enet_peer_disconnect_now(peer_, 0);
  enet_host_destroy(host_);
}

void EnetClient::sendBytes(const std::vector<std::uint8_t>& bytes) {
  ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  // ENet owns the packet only once the send is accepted; a refused one, as after a disconnect,
  // must be freed here. The flush sends it now instead of at the next service call.
  if (enet_peer_send(peer_, 0, p) != 0) enet_packet_destroy(p);
  enet_host_flush(host_);
}

void EnetClient::serviceOnce(int ms) {
  ENetEvent ev;
  int rc = enet_host_service(host_, &ev, static_cast<enet_uint32>(ms));
  while (rc > 0) {
    if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
      inbox_.emplace_back(ev.packet->data, ev.packet->data + ev.packet->dataLength);
      enet_packet_destroy(ev.packet);
    } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
      disconnected_ = true;
    }
    // Only the first call waits; this one takes events that are already queued, so a burst is
    // collected in one go.
    rc = enet_host_check_events(host_, &ev);
  }
}

std::optional<std::vector<std::uint8_t>> EnetClient::waitFor(
    const std::function<bool(const std::vector<std::uint8_t>&)>& pred, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The inbox is searched before the clock is checked, so a packet that came during an earlier
    // wait, or in the last slice, is still found. Packets that do not match stay queued in order
    // for later waits.
    for (auto it = inbox_.begin(); it != inbox_.end(); ++it)
      if (pred(*it)) {
        auto v = *it;
        inbox_.erase(it);
        return v;
      }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    serviceOnce(5);
  }
}

void EnetClient::pump(std::chrono::milliseconds d) {
  auto end = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < end) serviceOnce(5);
}

void EnetClient::disconnect() {
  if (disconnected_) return;
  enet_peer_disconnect(peer_, 0);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!disconnected_ && std::chrono::steady_clock::now() < end) serviceOnce(5);
}

void EnetClient::drop() {
  if (disconnected_) return;
  enet_peer_disconnect_now(peer_, 0);
  // ENet raises no local event after an immediate disconnect, so the flag is set by hand.
  disconnected_ = true;
}

std::optional<wire::RoomMessage> RoomConn::waitOp(wire::RoomOp op, std::chrono::milliseconds t) {
  // The first byte of a packet is its operation; the emptiness check guards that read.
  auto b = waitFor([op](const auto& v) { return !v.empty() && v[0] == static_cast<std::uint8_t>(op); }, t);
  if (!b) return std::nullopt;
  return wire::decodeRoom(b->data(), b->size());
}

std::string RoomConn::auth(const std::string& username, const std::string& token) {
  wire::RoomMessage m;
  m.op = wire::RoomOp::Auth;
  m.version = "1.0";
  m.username = username;
  m.token = token;
  send(m);
  auto ok = waitOp(wire::RoomOp::AuthOk);
  // An empty name means that no AuthOk came in time; a refusal stays in the inbox for the test to
  // look at.
  return ok ? ok->name : std::string();
}

std::optional<wire::ChatMessage> ChatConn::waitOp(wire::ChatOp op, std::chrono::milliseconds t) {
  auto b = waitFor([op](const auto& v) { return !v.empty() && v[0] == static_cast<std::uint8_t>(op); }, t);
  if (!b) return std::nullopt;
  return wire::decodeChat(b->data(), b->size());
}

bool ChatConn::auth(const std::string& username, const std::string& token) {
  wire::ChatMessage m;
  m.op = wire::ChatOp::Auth;
  m.version = "1.0";
  m.username = username;
  m.token = token;
  send(m);
  return waitOp(wire::ChatOp::AuthOk).has_value();
}

void ChatConn::addFriends(const std::vector<std::string>& names) {
  wire::ChatMessage m;
  m.op = wire::ChatOp::AddFriends;
  m.names = names;
  send(m);
}

void ChatConn::setStatus(int status) {
  wire::ChatMessage m;
  m.op = wire::ChatOp::SetStatus;
  m.status = status;
  send(m);
}

void ChatConn::sendPrivate(const std::string& user, const std::string& text) {
  wire::ChatMessage m;
  m.op = wire::ChatOp::SendPrivate;
  m.user = user;
  m.text = text;
  send(m);
}

}  // namespace rl::test
