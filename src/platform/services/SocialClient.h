#pragma once
// The game's client of the social network (the daemon's stand-in): log-in with read permissions,
// graph requests returning raw JSON, game requests and link shares. Handlers run from poll().

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/HttpTransport.h"
#include "platform/services/ServiceError.h"

namespace rl::services {

struct AccessToken {
  std::string userId;
  std::string tokenString;  // a credential: never log it
  std::vector<std::string> permissions;
};

struct GraphResult {
  std::string error;  // empty on success
  std::string raw;    // the reply's JSON text
};

struct DialogResult {
  bool cancelled = false;
  std::string error;  // empty on success
  std::string raw;
};

class SocialClient {
 public:
  SocialClient(HttpTransport& http, std::string baseUrl);

  // The stand-in's log-in dialog: who the player is (and the password when the seed sets one).
  void logInWithReadPermissions(const std::string& userId, const std::string& password,
                                const std::vector<std::string>& permissions, std::function<void(const AccessToken&)> ok,
                                FailureHandler fail);
  bool isLoggedIn() const { return !token_.tokenString.empty(); }
  const AccessToken& currentAccessToken() const { return token_; }
  void logOut() { token_ = {}; }
  // A session kept from an earlier start, as the network's SDK keeps it on the device.
  void setCurrentAccessToken(const AccessToken& token) { token_ = token; }

  // `path` as the game writes it, e.g. "me?fields=first_name" or "/me/friends?limit=5000&fields=id,name".
  void graphGet(const std::string& path, std::function<void(const GraphResult&)> done);
  void gameRequest(const std::string& message, const std::vector<std::string>& to,
                   std::function<void(const DialogResult&)> done);
  void shareLink(const std::string& link, std::function<void(const DialogResult&)> done);

 private:
  HttpTransport& http_;
  std::string base_;
  AccessToken token_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();  // replies after destruction are dropped
};

}  // namespace rl::services
