/*
 * Builds the whole server from one Settings value and owns its parts. The constructor works in
 * order of need: folders, key, store and price lists first, then the HTTP server and the services
 * that put routes on it, and last the room and chat services, whose bound ports are handed back to
 * the account service. start() sets the three network services running and stop() ends them, HTTP
 * first both in closing and last in opening. A remote settings reload is the one change made while
 * all this runs, and it swaps only the served entries.
 */
#include "server/daemon/Daemon.h"

#include <spdlog/spdlog.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/services/wire/HttpApi.h"
#include "server/accounts/AccountService.h"
#include "server/chat/ChatService.h"
#include "server/common/EnetHost.h"
#include "server/common/HttpServer.h"
#include "server/config/RemoteConfig.h"
#include "server/ledger/Catalogue.h"
#include "server/ledger/Escrow.h"
#include "server/ledger/LedgerService.h"
#include "server/room/LobbyDirectory.h"
#include "server/room/RoomService.h"
#include "server/social/SocialDirectory.h"
#include "server/social/SocialStandIn.h"

namespace rl::server {

namespace {
// The store URL may carry a password; the log shows only its kind.
std::string storeKind(const std::string& url) {
  // Keeps what follows the last colon, so "sqlite:/srv/a.db" is logged as "sqlite /srv/a.db". With
  // no colon, rfind gives npos, adding 1 wraps it to 0, and the whole text is shown.
  return url.rfind("postgres", 0) == 0 ? "postgresql" : "sqlite " + url.substr(url.rfind(':') + 1);
}
std::string readFile(const std::filesystem::path& p) {
  // Binary mode keeps the bytes as they are on disk. An empty file gives an empty string; only a
  // file that cannot be opened throws.
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}
}  // namespace

Daemon::Daemon(Settings settings) : settings_(std::move(settings)) {
  initCrypto();
  // Must come before the first use of a path, since the folders, key and store below are all taken
  // from settings_ as this call leaves it.
  settings_.resolveDefaults();
  // A data folder we make holds the store and the key: owner only. One that exists is the operator's.
  if (std::filesystem::create_directories(settings_.dataDir))
    std::filesystem::permissions(settings_.dataDir, std::filesystem::perms::owner_all);
  // Made second for a reason: if this folder lies below the data folder, making it first would
  // create the data folder too. The call above would then return false and skip the owner-only
  // permissions.
  std::filesystem::create_directories(settings_.staticDir);
  // Asked before the key is loaded, because the next line creates a missing file and the answer
  // would then be true every time.
  bool keyExisted = std::filesystem::exists(settings_.secretFile);
  signer_ = std::make_unique<TokenSigner>(loadOrCreateSecret(settings_.secretFile));
  store_ = openStore(settings_.storeUrl, settings_.sqliteGroupCommit);
  // A first start makes both the key and the store and stays quiet. Only an old key beside a new
  // store hints at a loss, and even then the daemon goes on with the new store.
  if (store_->createdNow() && keyExisted)
    spdlog::warn(
        "THE STORE IS NEW BUT THE SIGNING KEY IS NOT: {} was missing or empty and has been made anew; every "
        "account is gone, and tickets signed before now are refused. If the store was lost by mistake, stop "
        "the daemon and restore it from a backup.",
        storeKind(settings_.storeUrl));
  socialDir_ = std::make_unique<SocialDirectory>(settings_.socialSeed);
  // A bad price file throws here, before any port is bound.
  catalogue_ = std::make_unique<Catalogue>(
      loadCatalogue(settings_.cueCatalogue, settings_.chatCatalogue, settings_.tableCatalogue));

  HttpServerOptions http;
  http.bindAddress = settings_.bindAddress;
  http.port = settings_.httpPort;
  if (!settings_.tlsCert.empty() && !settings_.tlsKey.empty()) {
    // An unreadable certificate or key throws, so the constructor ends before the HTTP server
    // exists.
    http.tlsCertPem = readFile(settings_.tlsCert);
    http.tlsKeyPem = readFile(settings_.tlsKey);
  }
  http.maxBody = rl::wire::http::kMaxBody;
  http.maxConnections = static_cast<std::size_t>(settings_.httpMaxConnections);
  http.connectionsPerAddress = static_cast<std::size_t>(settings_.httpConnectionsPerAddress);
  http.requestTimeoutSeconds = settings_.httpRequestTimeoutSeconds;
  http.idleTimeoutSeconds = settings_.httpIdleTimeoutSeconds;
  http.workerThreads = static_cast<std::size_t>(settings_.httpThreads);
  http.eventThreads = static_cast<std::size_t>(settings_.httpEventThreads);
  // A connection has one request at a time, so this many never refuses a client that stays within
  // the connection limit.
  http.workerQueue = http.maxConnections;
  http.listenBacklog = settings_.httpListenBacklog;
  http.passwordThreads = static_cast<std::size_t>(settings_.passwordThreads);
  http.passwordQueue = static_cast<std::size_t>(settings_.passwordQueue);
  http.passwordJobsPerSource = static_cast<std::size_t>(settings_.passwordJobsPerSource);
  http_ = std::make_unique<HttpServer>(http);
  // Port 0 in the settings lets the system choose, so the number really bound is read back for
  // httpPort() and the log.
  httpPort_ = http_->port();

  accounts_ = std::make_unique<AccountService>(settings_, *store_, *signer_, *socialDir_);
  accounts_->registerRoutes(*http_);
  social_ = std::make_unique<SocialStandIn>(settings_, *signer_, *socialDir_);
  social_->registerRoutes(*http_);
  remoteConfig_ = std::make_unique<RemoteConfigEntries>(settings_.remoteConfig);
  registerRemoteConfig(*http_, *remoteConfig_);
  // The ledger learns who is calling through this function instead of holding the account service.
  // The lambda keeps `this`, which stays valid because a Daemon can be neither copied nor moved.
  ledger_ = std::make_unique<LedgerService>(settings_, *store_, *catalogue_, *remoteConfig_,
                                            [this](const HttpRequest& req) { return accounts_->caller(req); });
  ledger_->registerRoutes(*http_);
  // The escrow starts its sweeping thread as soon as it is built, not in start(), so the store
  // must be open by now.
  escrow_ = std::make_unique<Escrow>(*store_, std::chrono::seconds(settings_.ledgerEscrowGraceSeconds));
  http_->serveFiles(rl::wire::http::kFiles, settings_.staticDir);

  // The first six limits are given by position and must follow the field order of EnetLimits; the
  // ones after are set by name. The room and chat services both get this same set.
  EnetLimits enet{settings_.maxPeers,
                  static_cast<std::size_t>(settings_.peersPerAddress),
                  settings_.chatMessagesPerSecond,
                  settings_.chatDeliveriesPerSecond,
                  static_cast<std::size_t>(settings_.roomAuthsPerPass),
                  static_cast<std::size_t>(settings_.peerHeldBytes)};
  enet.chatQueueBytes = static_cast<std::size_t>(settings_.chatPeerQueueBytes);
  enet.statusChangesPerSecond = settings_.chatStatusChangesPerSecond;
  enet.friendRequestsPerSecond = settings_.chatFriendRequestsPerSecond;
  enet.watchedPerConnection = static_cast<std::size_t>(settings_.chatWatchedPerConnection);
  // The cast comes before the multiplication, so the product is unsigned: 30 seconds become 30000.
  enet.linkSilenceMs = static_cast<std::uint32_t>(settings_.linkSilenceSeconds) * 1000;
  // On PostgreSQL the lobby and presence live in the database, shared with every daemon on it.
  const bool shared = isPostgresUrl(settings_.storeUrl);
  // A wildcard is fine to bind to but is no address another machine can connect to. It matters
  // only with a shared store, and startup goes on after the warning.
  const std::string advertised = settings_.advertisedAddress();
  if (shared && (advertised == "0.0.0.0" || advertised == "::" || advertised.empty()))
    spdlog::warn(
        "advertise_address is not set and bind is a wildcard: other daemons on this store cannot send "
        "their players to rooms here");
  // A null lobby is passed when the store is not shared. The stakes hold plain pointers to the
  // escrow and the catalogue; both are declared before rooms_ in the class, so they are destroyed
  // after it.
  rooms_ = std::make_unique<RoomService>(
      settings_.bindAddress, settings_.roomPort, *signer_, enet, settings_.roomHostCount(), settings_.roomMorePorts,
      static_cast<std::size_t>(settings_.roomPeerQueueBytes), shared ? makePostgresLobby(settings_.storeUrl) : nullptr,
      advertised,
      RoomLimits{static_cast<double>(settings_.roomEventsPerSecond), static_cast<double>(settings_.roomEventBurst),
                 static_cast<double>(settings_.roomEventBytesPerSecond),
                 static_cast<double>(settings_.roomEventBurstBytes),
                 static_cast<double>(settings_.roomLobbyRequestsPerSecond),
                 static_cast<double>(settings_.roomLobbyRequestBurst)},
      RoomStakes{
          escrow_.get(), [catalogue = catalogue_.get()](int table) { return catalogue->tableFee(table); },
          static_cast<double>(settings_.roomJudgeShotSeconds), static_cast<std::size_t>(settings_.roomJudgeQueuedShots),
          static_cast<double>(settings_.roomSeatGraceSeconds), static_cast<double>(settings_.roomShotCloseSeconds),
          static_cast<double>(settings_.roomJudgeStrikesPerMinute)});
  // The ports come from the service, not the settings, where they may be 0. Both lists are set
  // before start() opens HTTP.
  accounts_->setRoomPorts(rooms_->ports());
  chat_ = std::make_unique<ChatService>(settings_.bindAddress, settings_.chatPort, *signer_, enet,
                                        settings_.chatHostCount(), settings_.chatMorePorts);
  accounts_->setChatPorts(chat_->ports());
  // One relay per daemon, shared by its chat hosts.
  if (shared)
    chat_->usePresence(makePostgresPresence(settings_.storeUrl, advertised + ":" + std::to_string(chat_->port())));
  spdlog::info("store: {}", storeKind(settings_.storeUrl));
}

// Members die in reverse order of declaration, so remoteConfig_ goes before http_, whose route
// still refers to it. Stopping first keeps requests from reaching destroyed objects.
Daemon::~Daemon() { stop(); }

std::uint16_t Daemon::roomPort() const { return rooms_->port(); }
std::uint16_t Daemon::chatPort() const { return chat_->port(); }

// Only the remote entries of `fresh` are used; settings_ is left alone, so settings() keeps
// returning the values from startup.
void Daemon::reloadRemoteConfig(const Settings& fresh, const std::string& why) {
  spdlog::info("remote settings reloaded ({}): {}", why, remoteConfig_->replace(fresh.remoteConfig).describe());
}

// HTTP starts last, so the room and chat services are already running when the first request is
// taken.
void Daemon::start() {
  rooms_->start();
  chat_->start();
  http_->start();
  std::string roomPorts, chatPorts;
  for (auto p : rooms_->ports()) roomPorts += " " + std::to_string(p);
  for (auto p : chat_->ports()) chatPorts += " " + std::to_string(p);
  spdlog::info("room ports:{}", roomPorts);
  spdlog::info("chat ports:{}", chatPorts);
  spdlog::info("listening: http {} room {} chat {} on {}", httpPort_, roomPort(), chatPort(), settings_.bindAddress);
  // The first port is counted apart: with ports 7000, 7001 and 7002 this logs 2 more, on 7001 to
  // 7002.
  if (rooms_->ports().size() > 1)
    spdlog::info("room hosts: {} more on ports {} to {}", rooms_->ports().size() - 1, rooms_->ports()[1],
                 rooms_->ports().back());
}

// The escrow is not stopped here; its thread runs until the member is destroyed, after the rooms
// that use it.
void Daemon::stop() {
  if (http_) http_->stop();  // requests already taken are answered first
  if (rooms_) rooms_->stop();
  if (chat_) chat_->stop();
}

}  // namespace rl::server
