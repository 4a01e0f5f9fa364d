#pragma once
// Internal to the service clients: one JSON request to the daemon, its reply parsed and its
// error shape turned into a ServiceError. Both handlers run from HttpTransport::poll().

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/services/HttpTransport.h"
#include "platform/services/ServiceError.h"
#include "platform/services/wire/JsonDepth.h"

namespace rl::services::detail {

using JsonOk = std::function<void(const nlohmann::json&)>;

// A client's liveness token: replies that arrive after the client is gone are dropped unseen.
using Alive = std::shared_ptr<char>;
inline Alive makeAlive() { return std::make_shared<char>(); }
template <class F>
auto guarded(const Alive& alive, F f) {
  return [w = std::weak_ptr<char>(alive), f = std::move(f)](auto&&... args) {
    if (!w.expired()) f(std::forward<decltype(args)>(args)...);
  };
}

inline void callJson(HttpTransport& http, const Alive& alive, const std::string& method, const std::string& url,
                     const std::string& bearer, const nlohmann::json* body, JsonOk ok, FailureHandler fail) {
  std::vector<std::string> headers{"Accept: application/json"};
  if (body) headers.push_back("Content-Type: application/json");
  if (!bearer.empty()) headers.push_back("Authorization: Bearer " + bearer);
  http.request(method, url, headers, body ? body->dump() : std::string(),
               guarded(alive, [ok = std::move(ok), fail = std::move(fail)](const HttpResponse& r) {
                 if (r.status == 0) {
                   if (fail) fail({0, "NetworkError", r.transportError});
                   return;
                 }
                 auto j = wire::parseJson(r.body);
                 if (r.status != 200) {
                   ServiceError e{r.status, "HttpError", "HTTP " + std::to_string(r.status)};
                   if (j.is_object() && j.contains("error") && j["error"].is_string()) {
                     e.code = j["error"].get<std::string>();
                     e.message = j.value("message", e.code);
                   }
                   if (fail) fail(e);
                   return;
                 }
                 if (j.is_discarded() || !j.is_object()) {
                   if (fail) fail({r.status, "InvalidReply", "the reply is not a JSON object"});
                   return;
                 }
                 if (ok) ok(j);
               }));
}

// Turns the reply into T with `parse`, then hands it to `ok`. A reply missing a field the client
// needs becomes a failure rather than a crash; exceptions of the caller's own handler pass through.
template <class T, class Parse>
JsonOk parsed(Parse parse, std::function<void(const T&)> ok, FailureHandler fail) {
  return [parse = std::move(parse), ok = std::move(ok), fail](const nlohmann::json& j) {
    T value{};
    try {
      value = parse(j);
    } catch (const nlohmann::json::exception& ex) {
      if (fail) fail({200, "InvalidReply", ex.what()});
      return;
    }
    if (ok) ok(value);
  };
}

}  // namespace rl::services::detail
