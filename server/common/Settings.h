#pragma once
// The daemon's settings: one JSON file, every key optional; absent keys take the defaults below.

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace rl::server {

struct Settings {
  std::string bindAddress = "127.0.0.1";
  std::uint16_t httpPort = 7350;          // accounts, remote settings, social stand-in, static files
  std::uint16_t roomPort = 7351;          // ENet
  std::uint16_t chatPort = 7352;          // ENet
  std::filesystem::path dataDir;          // default: $XDG_DATA_HOME/rackline-server
  std::string storeUrl;                   // "sqlite:<path>" or "postgresql://..."; default sqlite file in dataDir
  std::filesystem::path secretFile;       // default: dataDir/secret.key
  std::filesystem::path socialSeed;       // users and friendships of the social stand-in (optional)
  std::filesystem::path staticDir;        // default: dataDir/static
  std::filesystem::path tlsCert, tlsKey;  // HTTPS when both are set
  std::string publicUrl;                  // base of picture addresses; default from bind and port
  // Where the clients of other daemons on the same store are sent for a room held here; default: bind.
  std::string advertiseAddress;
  nlohmann::json remoteConfig = nlohmann::json::object();  // entry name -> JSON value
  unsigned long long passwordOpsLimit = 0;                 // 0: libsodium's interactive level
  std::size_t passwordMemLimit = 0;
  std::int64_t sessionTtlSeconds = 24 * 3600;
  std::int64_t roomTokenTtlSeconds = 15 * 60;  // carried in clear over ENet, so short-lived
  std::int64_t socialTokenTtlSeconds = 3600;
  int httpThreads = 8;            // workers running requests
  int httpEventThreads = 8;       // own the sockets; answer reads of a local store themselves
  int passwordThreads = 2;        // Argon2id workers, each holding passwordMemLimit while it hashes
  int passwordQueue = 32;         // sign-ins waiting for one before "ServerBusy"
  int passwordJobsPerSource = 4;  // of those, queued or running for one source
  int httpMaxConnections = 1024;
  int httpListenBacklog = 4096;  // connections the kernel holds before the daemon accepts them
  int httpConnectionsPerAddress = 32;
  int httpRequestTimeoutSeconds = 10;  // a whole request, however slowly its bytes trickle in
  int httpIdleTimeoutSeconds = 5;      // a kept-alive connection between requests
  // Wrong passwords within 5 minutes: for one address from one source, from one source over all
  // addresses, and for one address from all sources (after which only sources that have not
  // failed on it may try).
  int loginMaxFailures = 5;
  int loginMaxFailuresPerSource = 20;
  int loginMaxFailuresPerEmail = 50;
  int accountsPerSourcePerHour = 30;    // new guest, e-mail and social accounts
  std::size_t maxPeers = 4000;          // ENet connections per service (ENet's ceiling is 4095)
  int peersPerAddress = 16;             // ENet connections per service from one address
  int chatMessagesPerSecond = 5;        // channel and private messages one connection sends
  int chatDeliveriesPerSecond = 500;    // copies its channel messages fan out to
  int chatStatusChangesPerSecond = 2;   // SetStatus one connection sends (4 s worth at once)
  int chatFriendRequestsPerSecond = 2;  // AddFriends and RemoveFriends one connection sends (the same)
  int chatWatchedPerConnection = 1024;  // friends one connection watches at once
  std::uint16_t roomMorePorts = 7360;   // the room hosts after the first: 7360, 7361, ...
  int roomHosts = 0;                    // ENet hosts (threads) of the room service; 0: one per core up to 8
  std::uint16_t chatMorePorts = 7380;   // the chat hosts after the first: 7380, 7381, ...
  int chatHosts = 0;                    // ENet hosts (threads) of the chat service; 0: one per core up to 8
  bool sqliteGroupCommit = true;        // one writer, the writes that arrive together in one transaction
  int roomPeerQueueBytes = 256 * 1024;  // unacknowledged bytes to one room peer before it is dropped
  int chatPeerQueueBytes = 256 * 1024;  // the same for one chat connection
  int roomAuthsPerPass = 64;            // room authentications one host answers per service pass, oldest first
  int peerHeldBytes = 256 * 1024;       // bytes of one ENet connection held behind a lost packet before it is dropped
  int linkSilenceSeconds = 10;          // an ENet connection nothing is heard from for this long is gone
  // Room events (and property changes) one connection sends for relaying: count and bytes, each
  // a rate and a burst. Far above the game's stream; see server/README.md.
  int roomEventsPerSecond = 1000;
  int roomEventBurst = 500;
  int roomEventBytesPerSecond = 256 * 1024;
  int roomEventBurstBytes = 128 * 1024;
  // Requests of one room connection that reach the lobby (joins, creates, leaves, property changes).
  int roomLobbyRequestsPerSecond = 5;
  int roomLobbyRequestBurst = 20;
  // The referee's limits on one frame: seconds of play in one shot, strikes waiting for the judge.
  int roomJudgeShotSeconds = 120;
  int roomJudgeQueuedShots = 8;
  // How long a player whose link dropped mid-frame keeps its seat; 0: it leaves at once.
  int roomSeatGraceSeconds = 0;
  int roomShotCloseSeconds = 60;
  int roomJudgeStrikesPerMinute = 600;

  // The coin ledger. The catalogues are the very files the game is built from (the repository's
  // assets/ by default): prices are the daemon's, never the client's.
  std::filesystem::path cueCatalogue;    // default: assets/cues.json of the source tree
  std::filesystem::path chatCatalogue;   // default: assets/chats.json
  std::filesystem::path tableCatalogue;  // default: assets/tables.json (entry fees, the stakes)
  // The game asks the ledger for every coin; a client writing "Coins" itself is refused.
  bool ledgerRefuseClientCoinWrites = true;
  int ledgerAdvertReward = 50;
  int ledgerAdvertsPerHour = 6;
  int ledgerAdvertsPerDay = 20;
  int ledgerInviteReward = 50;
  int ledgerInvitesPerDay = 10;
  int ledgerShareReward = 50;
  int ledgerSharesPerDay = 3;
  // Paid to every new account as its first entry (the game's starting coins).
  int ledgerStartingCoins = 100;
  // Open escrow its daemon has not kept alive for this long is refunded by any daemon on the store.
  int ledgerEscrowGraceSeconds = 60;

  // roomHosts with 0 resolved.
  std::size_t roomHostCount() const;
  std::size_t chatHostCount() const;  // chatHosts with 0 resolved

  // Fills every derived default (paths, store URL, public URL).
  void resolveDefaults();
  std::string httpBaseUrl() const;
  // advertiseAddress, or the bind address when that is not set.
  std::string advertisedAddress() const { return advertiseAddress.empty() ? bindAddress : advertiseAddress; }
};

// Throws std::runtime_error with the reason when the file cannot be read or a value has the wrong type.
Settings loadSettings(const std::filesystem::path& file);
Settings settingsFromJson(const nlohmann::json& j);
std::filesystem::path defaultDataDir();

}  // namespace rl::server
