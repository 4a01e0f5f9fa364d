#pragma once
// Remote configuration over HTTP: the deployment's entries, each as a JSON text. An entry the
// settings do not hold is simply absent, so the caller's default applies.

#include "server/common/HttpServer.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace rl::server {

// The entries being served. The operator's reload replaces them whole while request threads
// read them, so a reply never mixes old and new entries.
class RemoteConfigEntries {
 public:
  // `remoteConfig`: entry name -> JSON value or JSON text, as in the settings file.
  explicit RemoteConfigEntries(const nlohmann::json& remoteConfig);
  // Entry name -> JSON text.
  std::shared_ptr<const nlohmann::json> texts() const;

  struct Change {
    std::vector<std::string> added, changed, removed;  // entry names, sorted
    // "changed FreeCoin; added RecommendGame", or "nothing changed".
    std::string describe() const;
  };
  Change replace(const nlohmann::json& remoteConfig);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const nlohmann::json> texts_;
};

void registerRemoteConfig(HttpServer& server, const RemoteConfigEntries& entries);

}  // namespace rl::server
