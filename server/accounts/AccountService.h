#pragma once
// The account back end over HTTP + JSON: sign-ins, registration, recovery mail, display name,
// the per-account record, friends and the room-service token. Paths and limits: wire/HttpApi.h.
// Identity always comes from the session ticket, never from the body.

#include "server/common/HttpServer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/accounts/LoginThrottle.h"
#include "server/common/Crypto.h"
#include "server/common/RateLimit.h"
#include "server/common/Settings.h"
#include "server/social/SocialDirectory.h"
#include "server/store/Store.h"

namespace rl::server {

class AccountService {
 public:
  AccountService(const Settings& settings, Store& store, const TokenSigner& signer, SocialDirectory& social);
  void registerRoutes(HttpServer& server);
  // The room hosts' ports, handed out with each room token so that players enter through any of
  // them. Set before the HTTP front starts.
  void setRoomPorts(std::vector<std::uint16_t> ports) { roomPorts_ = std::move(ports); }
  void setChatPorts(std::vector<std::uint16_t> ports) { chatPorts_ = std::move(ports); }

  // The account id of the request's session ticket; throws a 401 HttpError otherwise.
  std::string caller(const HttpRequest& req) const;

 private:
  // A new account (`created`) is paid the starting coins when `startingCoins`.
  nlohmann::json signedIn(const std::string& accountId, bool created, bool startingCoins = true) const;
  void allowNewAccount(const HttpRequest& req);  // a 429 HttpError past the source's hourly share

  const Settings& settings_;
  Store& store_;
  const TokenSigner& signer_;
  SocialDirectory& social_;
  PasswordCost cost_;
  std::string dummyHash_;                   // verified against for unknown addresses, so both failures take as long
  std::unique_ptr<LoginLimiter> throttle_;  // shared through the database when the store is PostgreSQL
  KeyedRate newAccounts_;                   // per source
  std::vector<std::uint16_t> roomPorts_, chatPorts_;
};

}  // namespace rl::server
