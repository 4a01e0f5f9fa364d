#pragma once
// The social-network stand-in over HTTP: log-in with read permissions, the graph replies the
// game reads, game requests and link shares. Access tokens are signed by the daemon and expire.

#include "server/common/HttpServer.h"

#include <string>

#include "server/common/Crypto.h"
#include "server/common/Settings.h"
#include "server/social/SocialDirectory.h"

namespace rl::server {

class SocialStandIn {
 public:
  SocialStandIn(const Settings& settings, const TokenSigner& signer, SocialDirectory& directory);
  void registerRoutes(HttpServer& server);

  // Address of a user's picture: absolute as seeded, or under the daemon's static files as the
  // caller reached them (the settings' public URL, else the request's own host).
  std::string pictureUrl(const SocialUser& u, const HttpRequest& req) const;

 private:
  std::string caller(const HttpRequest& req) const;  // social user id, or a 401 HttpError
  const Settings& settings_;
  const TokenSigner& signer_;
  SocialDirectory& dir_;
};

}  // namespace rl::server
