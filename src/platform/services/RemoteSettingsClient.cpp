/*
 * Posts the user and app attributes to the daemon and keeps the returned entries in a map, which
 * getJson() reads without any request. Until a fetch succeeds, getJson() returns the fallback; a
 * failed fetch leaves earlier entries and origin_ as they were. WebDownloads is separate and
 * shares only the transport.
 */
#include "platform/services/RemoteSettingsClient.h"

#include "platform/services/JsonCall.h"
#include "platform/services/wire/HttpApi.h"

namespace rl::services {

using nlohmann::json;

RemoteSettingsClient::RemoteSettingsClient(HttpTransport& http, std::string baseUrl)
    : http_(http), base_(std::move(baseUrl)) {}

void RemoteSettingsClient::fetch(const std::string& userAttributes, const std::string& appAttributes,
                                 std::function<void(ConfigOrigin)> ok, FailureHandler fail) {
  json body{{"user", json::parse(userAttributes, nullptr, false)}, {"app", json::parse(appAttributes, nullptr, false)}};
  // Text that does not parse, such as "{", yields a discarded value instead of an exception. It is
  // replaced by {} because a discarded value would not serialise as valid JSON.
  for (auto& [k, v] : body.items())
    if (v.is_discarded()) v = json::object();
  if (!customUserId_.empty()) body["customUserId"] = customUserId_;
  if (!environmentId_.empty()) body["environmentId"] = environmentId_;
  using Entries = std::map<std::string, std::string>;
  detail::callJson(http_, alive_, "POST", base_ + rl::wire::http::kRemoteConfig, "", &body,
                   detail::parsed<Entries>(
                       [](const json& j) {
                         Entries e;
                         // A missing "entries" or a value that is not a string throws, and
                         // parsed() reports InvalidReply. Filling a local map means such a reply
                         // changes nothing.
                         for (const auto& [k, v] : j.at("entries").items()) e[k] = v.get<std::string>();
                         return e;
                       },
                       std::function<void(const Entries&)>([this, ok = std::move(ok)](const Entries& e) {
                         // The whole map is replaced, so a key absent from this reply goes back to
                         // its fallback. It is stored before `ok` runs, so the handler already
                         // reads the new values.
                         entries_ = e;
                         origin_ = ConfigOrigin::Remote;
                         if (ok) ok(origin_);
                       }),
                       fail),
                   fail);
}

std::string RemoteSettingsClient::getJson(const std::string& entry, const std::string& fallback) const {
  auto it = entries_.find(entry);
  return it == entries_.end() ? fallback : it->second;
}

void WebDownloads::download(const std::string& url, std::function<void(const std::string&)> ok, FailureHandler fail) {
  http_.request("GET", url, {}, {},
                detail::guarded(alive_, [ok = std::move(ok), fail = std::move(fail)](const HttpResponse& r) {
                  if (r.status == 200) {
                    if (ok) ok(r.body);
                  } else if (fail) {
                    // A 404 gives code "HttpError" and message "HTTP 404"; no reply gives status
                    // 0, "NetworkError" and the transport's own text.
                    fail({r.status, r.status == 0 ? "NetworkError" : "HttpError",
                          r.status == 0 ? r.transportError : "HTTP " + std::to_string(r.status)});
                  }
                }));
}

}  // namespace rl::services
