#include "server/config/RemoteConfig.h"

#include "platform/services/wire/HttpApi.h"
#include "server/common/Http.h"

namespace rl::server {

void registerRemoteConfig(HttpServer& server, const Settings& settings) {
  nlohmann::json entries = nlohmann::json::object();
  // Entries may be written in the settings as JSON values or as JSON texts; both reach the game as text.
  for (const auto& [name, v] : settings.remoteConfig.items()) entries[name] = v.is_string() ? v.get<std::string>() : v.dump();
  auto reply = [entries](const HttpRequest&, const nlohmann::json&) {
    return nlohmann::json{{"source", "remote"}, {"entries", entries}};
  };
  server.getJson(rl::wire::http::kRemoteConfig, reply);
  // The game sends its user and app attributes; no entry depends on them yet.
  server.postJson(rl::wire::http::kRemoteConfig, reply);
}

}  // namespace rl::server
