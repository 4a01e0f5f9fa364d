#include "server/config/RemoteConfig.h"

#include "platform/services/wire/HttpApi.h"
#include "server/common/Http.h"

namespace rl::server {

namespace {
// Entries may be written in the settings as JSON values or as JSON texts; both reach the game as text.
std::shared_ptr<const nlohmann::json> asTexts(const nlohmann::json& remoteConfig) {
  auto texts = std::make_shared<nlohmann::json>(nlohmann::json::object());
  for (const auto& [name, v] : remoteConfig.items()) (*texts)[name] = v.is_string() ? v.get<std::string>() : v.dump();
  return texts;
}

void joinInto(std::string& out, const char* verb, const std::vector<std::string>& names) {
  if (names.empty()) return;
  if (!out.empty()) out += "; ";
  out += verb;
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : " ") + names[i];
}
}  // namespace

RemoteConfigEntries::RemoteConfigEntries(const nlohmann::json& remoteConfig) : texts_(asTexts(remoteConfig)) {}

std::shared_ptr<const nlohmann::json> RemoteConfigEntries::texts() const {
  std::lock_guard lock(mutex_);
  return texts_;
}

RemoteConfigEntries::Change RemoteConfigEntries::replace(const nlohmann::json& remoteConfig) {
  auto fresh = asTexts(remoteConfig);
  std::lock_guard lock(mutex_);
  Change c;
  // Both are JSON objects, whose items iterate in name order.
  for (const auto& [name, text] : fresh->items()) {
    if (!texts_->contains(name))
      c.added.push_back(name);
    else if (texts_->at(name) != text)
      c.changed.push_back(name);
  }
  for (const auto& [name, text] : texts_->items())
    if (!fresh->contains(name)) c.removed.push_back(name);
  texts_ = std::move(fresh);
  return c;
}

std::string RemoteConfigEntries::Change::describe() const {
  std::string out;
  joinInto(out, "changed", changed);
  joinInto(out, "added", added);
  joinInto(out, "removed", removed);
  return out.empty() ? "nothing changed" : out;
}

void registerRemoteConfig(HttpServer& server, const RemoteConfigEntries& entries) {
  auto reply = [&entries](const HttpRequest&, const nlohmann::json&) {
    return nlohmann::json{{"source", "remote"}, {"entries", *entries.texts()}};
  };
  server.getJson(rl::wire::http::kRemoteConfig, reply);
  // The game sends its user and app attributes; no entry depends on them yet.
  server.postJson(rl::wire::http::kRemoteConfig, reply);
}

}  // namespace rl::server
