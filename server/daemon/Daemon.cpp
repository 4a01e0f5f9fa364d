#include "server/daemon/Daemon.h"

#include <httplib.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <stdexcept>

#include "platform/services/wire/HttpApi.h"
#include "server/accounts/AccountService.h"
#include "server/chat/ChatService.h"
#include "server/common/Http.h"
#include "server/config/RemoteConfig.h"
#include "server/room/RoomService.h"
#include "server/social/SocialDirectory.h"
#include "server/social/SocialStandIn.h"

namespace rl::server {

namespace {
// The store URL may carry a password; the log shows only its kind.
std::string storeKind(const std::string& url) {
  return url.rfind("postgres", 0) == 0 ? "postgresql" : "sqlite " + url.substr(url.rfind(':') + 1);
}
}  // namespace

Daemon::Daemon(Settings settings) : settings_(std::move(settings)) {
  initCrypto();
  settings_.resolveDefaults();
  std::filesystem::create_directories(settings_.dataDir);
  std::filesystem::create_directories(settings_.staticDir);
  signer_ = std::make_unique<TokenSigner>(loadOrCreateSecret(settings_.secretFile));
  store_ = openStore(settings_.storeUrl);
  socialDir_ = std::make_unique<SocialDirectory>(settings_.socialSeed);

  bool tls = !settings_.tlsCert.empty() && !settings_.tlsKey.empty();
  if (tls) {
    auto s = std::make_unique<httplib::SSLServer>(settings_.tlsCert.c_str(), settings_.tlsKey.c_str());
    if (!s->is_valid()) throw std::runtime_error("cannot load the TLS certificate or key");
    http_ = std::move(s);
  } else {
    http_ = std::make_unique<httplib::Server>();
  }
  http_->set_payload_max_length(rl::wire::http::kMaxBody);
  // Idle kept-alive connections hold a worker until they time out, and so delay a shutdown.
  http_->set_keep_alive_timeout(2);
  // Headers and body go out in separate writes; without this, Nagle and delayed ACKs add ~40 ms each.
  http_->set_tcp_nodelay(true);
  int threads = std::max(1, settings_.httpThreads);
  http_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
  http_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 404) sendError(res, 404, "UnknownOperation", "no such operation");
    else if (res.status == 413) sendError(res, 413, "RequestTooLarge", "the request body is too large");
    else sendError(res, res.status, "BadRequest", "the request could not be read");
  });
  http_->set_logger([](const httplib::Request& req, const httplib::Response& res) {
    // Method, path and status only: bodies and headers carry credentials.
    spdlog::debug("{} {} {}", req.method, req.path, res.status);
  });

  accounts_ = std::make_unique<AccountService>(settings_, *store_, *signer_, *socialDir_);
  accounts_->registerRoutes(*http_);
  social_ = std::make_unique<SocialStandIn>(settings_, *signer_, *socialDir_);
  social_->registerRoutes(*http_);
  remoteConfig_ = std::make_unique<RemoteConfigEntries>(settings_.remoteConfig);
  registerRemoteConfig(*http_, *remoteConfig_);
  http_->set_mount_point(rl::wire::http::kFiles, settings_.staticDir.string());

  const char* host = settings_.bindAddress.c_str();
  if (settings_.httpPort == 0) {
    int p = http_->bind_to_any_port(host);
    if (p <= 0) throw std::runtime_error("cannot bind an HTTP port on " + settings_.bindAddress);
    httpPort_ = static_cast<std::uint16_t>(p);
  } else {
    if (!http_->bind_to_port(host, settings_.httpPort))
      throw std::runtime_error("cannot bind HTTP port " + std::to_string(settings_.httpPort));
    httpPort_ = settings_.httpPort;
  }
  rooms_ = std::make_unique<RoomService>(settings_.bindAddress, settings_.roomPort, *signer_, settings_.maxPeers);
  chat_ = std::make_unique<ChatService>(settings_.bindAddress, settings_.chatPort, *signer_, settings_.maxPeers);
  spdlog::info("store: {}", storeKind(settings_.storeUrl));
}

Daemon::~Daemon() { stop(); }

std::uint16_t Daemon::roomPort() const { return rooms_->port(); }
std::uint16_t Daemon::chatPort() const { return chat_->port(); }

void Daemon::reloadRemoteConfig(const Settings& fresh, const std::string& why) {
  spdlog::info("remote settings reloaded ({}): {}", why, remoteConfig_->replace(fresh.remoteConfig).describe());
}

void Daemon::start() {
  rooms_->start();
  chat_->start();
  httpThread_ = std::thread([this] { http_->listen_after_bind(); });
  // listen_after_bind returns only after stop(); wait until it accepts so callers may connect at once.
  while (!http_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  spdlog::info("listening: http {} room {} chat {} on {}", httpPort_, roomPort(), chatPort(), settings_.bindAddress);
}

void Daemon::stop() {
  if (httpThread_.joinable()) {
    http_->stop();
    httpThread_.join();  // the pool's workers finish their requests before this returns
  }
  if (rooms_) rooms_->stop();
  if (chat_) chat_->stop();
}

}  // namespace rl::server
