#pragma once
// The whole daemon as one object: settings in, every service bound and running after start().
// Tests build it on port 0 with a temporary data folder; main() builds it from the settings file.

#include <memory>

#include "server/common/Crypto.h"
#include "server/common/Settings.h"
#include "server/store/Store.h"

namespace rl::server {

class AccountService;
class HttpServer;
class ChatService;
class Escrow;
class LedgerService;
struct Catalogue;
class RemoteConfigEntries;
class RoomService;
class SocialDirectory;
class SocialStandIn;

class Daemon {
 public:
  // Opens the store, loads or creates the secret and binds every port (0 picks a free one).
  // Throws std::runtime_error with a reason an operator can act on.
  explicit Daemon(Settings settings);
  ~Daemon();
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  void start();
  // Stops taking requests, lets the ones in flight finish (their writes are committed before they
  // are answered), then closes the ENet services. Safe to call twice.
  void stop();

  const Settings& settings() const { return settings_; }
  std::uint16_t httpPort() const { return httpPort_; }
  std::uint16_t roomPort() const;
  std::uint16_t chatPort() const;
  Store& store() { return *store_; }
  const TokenSigner& signer() const { return *signer_; }
  RoomService& rooms() { return *rooms_; }
  ChatService& chat() { return *chat_; }
  HttpServer& http() { return *http_; }
  // The frames' stakes, for the room service (and the tests, until it calls it).
  Escrow& escrow() { return *escrow_; }
  const Catalogue& catalogue() const { return *catalogue_; }
  // Serves the remote settings of `fresh` (a re-read settings file) from now on and logs one
  // line saying which entries changed and `why`; the other settings wait for a restart.
  void reloadRemoteConfig(const Settings& fresh, const std::string& why);

 private:
  Settings settings_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<TokenSigner> signer_;
  std::unique_ptr<SocialDirectory> socialDir_;
  std::unique_ptr<HttpServer> http_;
  std::unique_ptr<AccountService> accounts_;
  std::unique_ptr<SocialStandIn> social_;
  std::unique_ptr<RemoteConfigEntries> remoteConfig_;
  std::unique_ptr<Catalogue> catalogue_;
  std::unique_ptr<Escrow> escrow_;  // after the store: stops before it closes
  std::unique_ptr<LedgerService> ledger_;
  std::unique_ptr<RoomService> rooms_;
  std::unique_ptr<ChatService> chat_;
  std::uint16_t httpPort_ = 0;
};

}  // namespace rl::server
