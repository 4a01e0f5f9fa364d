#pragma once
// The coin ledger over HTTP: balance, purchases at the catalogue's price, advert rewards, the
// one-time gift and invite rewards, each limited per account by the settings.

#include <functional>
#include <string>

#include "server/common/HttpServer.h"
#include "server/common/Settings.h"
#include "server/ledger/Catalogue.h"
#include "server/store/Store.h"

namespace rl::server {

class RemoteConfigEntries;

class LedgerService {
 public:
  // `caller`: the account of a request's session ticket (throws the 401 otherwise), as the
  // account back end checks it. The gift is the remote settings' FreeCoin, as the game shows it.
  LedgerService(const Settings& settings, Store& store, const Catalogue& catalogue,
                const RemoteConfigEntries& remoteConfig, std::function<std::string(const HttpRequest&)> caller);
  void registerRoutes(HttpServer& server);

 private:
  std::string owner(const HttpRequest& req, const nlohmann::json& body) const;
  nlohmann::json credit(CoinCredit c) const;
  // The caller's credit of `amount` for `reason`, under the body's request id.
  CoinCredit creditFor(const HttpRequest& req, const nlohmann::json& body, const char* reason,
                       std::int64_t amount) const;
  std::int64_t giftCoins() const;  // 0: no gift is open

  const Settings& settings_;
  Store& store_;
  const Catalogue& catalogue_;
  const RemoteConfigEntries& remoteConfig_;
  std::function<std::string(const HttpRequest&)> caller_;
};

// A client's request id: 1 to 64 of A-Z a-z 0-9 . _ - (the ledger's own ids hold a ':', so the
// two never meet). Throws a 400 HttpError otherwise.
std::string requestIdField(const nlohmann::json& body);
// LedgerRefused as the HTTP error reply.
HttpError httpError(const LedgerRefused& r);

}  // namespace rl::server
