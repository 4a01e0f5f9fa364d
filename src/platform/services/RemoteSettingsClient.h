#pragma once
// The game's client of remote configuration: one fetch, then entries read as JSON texts with a
// default. The completion says where the values came from; handlers run from poll().

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/services/HttpTransport.h"
#include "platform/services/ServiceError.h"

namespace rl::services {

enum class ConfigOrigin { Default, Cached, Remote };

class RemoteSettingsClient {
 public:
  RemoteSettingsClient(HttpTransport& http, std::string baseUrl);
  // Sent along with every later fetch, so a deployment can tell users and environments apart.
  void setCustomUserId(std::string id) { customUserId_ = std::move(id); }
  void setEnvironmentId(std::string id) { environmentId_ = std::move(id); }
  // `userAttributes` and `appAttributes` are JSON object texts sent along with the fetch.
  void fetch(const std::string& userAttributes, const std::string& appAttributes, std::function<void(ConfigOrigin)> ok,
             FailureHandler fail);
  ConfigOrigin origin() const { return origin_; }
  // The entry as JSON text, or `fallback` when the deployment does not set it.
  std::string getJson(const std::string& entry, const std::string& fallback = "{}") const;

 private:
  HttpTransport& http_;
  std::string base_;
  std::string customUserId_, environmentId_;
  ConfigOrigin origin_ = ConfigOrigin::Default;
  std::map<std::string, std::string> entries_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();  // replies after destruction are dropped
};

// Web downloads (pictures, icons): the whole body, or a failure for any status but 200.
class WebDownloads {
 public:
  explicit WebDownloads(HttpTransport& http) : http_(http) {}
  void download(const std::string& url, std::function<void(const std::string& bytes)> ok, FailureHandler fail);

 private:
  HttpTransport& http_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace rl::services
