#pragma once
// A real daemon on loopback ports picked by the OS, over a temporary store, plus small clients
// for its HTTP and ENet sides. Parameterised by store kind; PostgreSQL runs only when the test
// command has started one (RACKLINE_TEST_PG_URL).

#include <enet/enet.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/services/wire/ChatProtocol.h"
#include "platform/services/wire/RoomProtocol.h"
#include "server/daemon/Daemon.h"

namespace rl::test {

using nlohmann::json;

// A fresh store URL for one test: a temporary SQLite file, or a new schema in the test PostgreSQL.
// Empty (and the test is skipped) when PostgreSQL is asked for but not running.
std::string freshStoreUrl(const std::string& kind, const std::filesystem::path& dir);

struct Reply {
  int status = 0;
  json body;
};

class TestDaemon {
 public:
  explicit TestDaemon(const std::string& storeUrl, std::function<void(server::Settings&)> tweak = {});
  ~TestDaemon();
  // Stops, runs `between` (while no daemon thread runs), then starts a new daemon on the same
  // store, secret and seed.
  void restart(const std::function<void()>& between = {});
  server::Daemon& daemon() { return *daemon_; }
  const std::filesystem::path& dir() const { return dir_; }

  Reply post(const std::string& path, const json& body, const std::string& bearer = "");
  Reply postRaw(const std::string& path, const std::string& body, const std::string& bearer = "");
  Reply get(const std::string& path, const std::string& bearer = "");

  // The same from a chosen loopback source address (127.0.0.2, ...), over a plain socket.
  Reply postFrom(const std::string& source, const std::string& path, const json& body, const std::string& bearer = "");

  // Signs in a fresh guest and returns {accountId, sessionTicket}.
  std::pair<std::string, std::string> guest(const std::string& customId);
  std::string roomToken(const std::string& ticket);

 private:
  void boot();
  std::filesystem::path dir_;
  server::Settings settings_;
  std::unique_ptr<server::Daemon> daemon_;
};

// A plain TCP connection to a local port from a chosen loopback source address, for speaking
// HTTP as a hostile client would.
class RawSocket {
 public:
  explicit RawSocket(std::uint16_t port, const std::string& source = "127.0.0.1");
  ~RawSocket();
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;
  bool connected() const { return fd_ >= 0; }
  bool send(const std::string& bytes);  // false once the other side has gone
  // Everything the other side sends until it closes, or until `wait` passes.
  std::string readUntilClosed(std::chrono::milliseconds wait);
  // True when the other side has closed or reset the connection within `wait`.
  bool closedWithin(std::chrono::milliseconds wait);

 private:
  int fd_ = -1;
};

// One HTTP/1.1 request over a RawSocket, the reply's status and JSON body.
Reply rawHttp(std::uint16_t port, const std::string& source, const std::string& method, const std::string& path,
              const std::string& body, const std::string& bearer = "");

// A raw ENet connection speaking the wire protocol, for driving the room and chat services.
class EnetClient {
 public:
  explicit EnetClient(std::uint16_t port);
  // From a chosen loopback source address (to `host`); a connection that does not come up within
  // `connectTimeout` is no failure here, connected() tells.
  EnetClient(std::uint16_t port, const std::string& source, std::chrono::milliseconds connectTimeout,
             const std::string& host = "127.0.0.1");
  bool connected() const { return !disconnected_; }
  ~EnetClient();
  void sendBytes(const std::vector<std::uint8_t>& bytes);
  // Services the host until `pred` holds for a received packet (which is then removed and returned),
  // or the timeout passes.
  std::optional<std::vector<std::uint8_t>> waitFor(const std::function<bool(const std::vector<std::uint8_t>&)>& pred,
                                                   std::chrono::milliseconds timeout = std::chrono::seconds(3));
  // Services for `d`, collecting whatever arrives.
  void pump(std::chrono::milliseconds d);
  bool disconnected() const { return disconnected_; }
  void disconnect();  // graceful, waits for the acknowledgement
  // Gone at once, acknowledged or not: to the daemon, as a link that timed out.
  void drop();
  std::deque<std::vector<std::uint8_t>>& inbox() { return inbox_; }

 private:
  void serviceOnce(int ms);
  bool open(std::uint16_t port, const std::string& source, std::chrono::milliseconds connectTimeout,
            const std::string& host = "127.0.0.1");
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  bool disconnected_ = false;
  std::deque<std::vector<std::uint8_t>> inbox_;
};

class RoomConn : public EnetClient {
 public:
  using EnetClient::EnetClient;
  void send(const wire::RoomMessage& m) { sendBytes(wire::encode(m)); }
  std::optional<wire::RoomMessage> waitOp(wire::RoomOp op, std::chrono::milliseconds t = std::chrono::seconds(3));
  // Authenticates and returns the name the daemon gave this player.
  std::string auth(const std::string& username, const std::string& token);
};

class ChatConn : public EnetClient {
 public:
  using EnetClient::EnetClient;
  void send(const wire::ChatMessage& m) { sendBytes(wire::encode(m)); }
  std::optional<wire::ChatMessage> waitOp(wire::ChatOp op, std::chrono::milliseconds t = std::chrono::seconds(3));
  bool auth(const std::string& username, const std::string& token);
  // What the tests send most.
  void addFriends(const std::vector<std::string>& names);
  void setStatus(int status);
  void sendPrivate(const std::string& user, const std::string& text);
};

// Fixture base parameterised by store kind.
class StoreTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::unique_ptr<TestDaemon> d;
  std::filesystem::path tmp;
  virtual void tweak(server::Settings&) {}
};

std::string storeName(const ::testing::TestParamInfo<std::string>& info);

// Fixture base: a daemon on a fresh SQLite store in a temporary folder of its own.
class SqliteDaemonTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::unique_ptr<TestDaemon> d;
  std::filesystem::path tmp;
};

}  // namespace rl::test
