/*
 * Sends log-in, graph, game request and share calls through the HttpTransport and hands each reply
 * to the caller's handler. Log-in stores its token in token_, from which the other calls build
 * their Authorization header, so a log-in or setCurrentAccessToken() belongs before them. Each
 * call passes alive_ along, which ties its reply to the client's lifetime.
 */
#include "platform/services/SocialClient.h"

#include "platform/services/JsonCall.h"
#include "platform/services/wire/HttpApi.h"
#include "platform/services/wire/JsonDepth.h"

namespace rl::services {

namespace api = rl::wire::http;
using nlohmann::json;

namespace {
// The game's handlers read an error text and the raw reply, not a split success/failure pair.
std::function<void(const HttpResponse&)> asResult(std::function<void(const DialogResult&)> done) {
  // Status 0 gives the transport's error. Other codes except 200 give the body's "message" if it
  // is a string, else text such as "HTTP 503". On 200 the error stays empty, which is how callers
  // recognise success. The raw body is passed on in each case.
  return [done = std::move(done)](const HttpResponse& r) {
    DialogResult out;
    out.raw = r.body;
    if (r.status == 0) {
      out.error = r.transportError;
    } else if (r.status != 200) {
      auto j = wire::parseJson(r.body);
      out.error = j.is_object() && j.contains("message") && j["message"].is_string()
                      ? j["message"].get<std::string>()
                      : "HTTP " + std::to_string(r.status);
    }
    if (done) done(out);
  };
}
}  // namespace

SocialClient::SocialClient(HttpTransport& http, std::string baseUrl) : http_(http), base_(std::move(baseUrl)) {}

void SocialClient::logInWithReadPermissions(const std::string& userId, const std::string& password,
                                            const std::vector<std::string>& permissions,
                                            std::function<void(const AccessToken&)> ok, FailureHandler fail) {
  json body{{"userId", userId}, {"permissions", permissions}};
  // Left out when empty, so the body has no "password" key at all.
  if (!password.empty()) body["password"] = password;
  detail::callJson(http_, alive_, "POST", base_ + api::kSocialLogin, "", &body,
                   detail::parsed<AccessToken>(
                       [](const json& j) {
                         // at() and get() throw on a missing or mistyped field, so no token is
                         // built from an incomplete reply.
                         const auto& t = j.at("accessToken");
                         return AccessToken{t.at("userId").get<std::string>(), t.at("tokenString").get<std::string>(),
                                            t.at("permissions").get<std::vector<std::string>>()};
                       },
                       std::function<void(const AccessToken&)>([this, ok = std::move(ok)](const AccessToken& t) {
                         // Stored before ok runs, so the handler can already make calls that need
                         // the log-in.
                         token_ = t;
                         if (ok) ok(t);
                       }),
                       fail),
                   fail);
}

void SocialClient::graphGet(const std::string& path, std::function<void(const GraphResult&)> done) {
  // Drops one leading slash, so "/me/friends" and "me/friends" give the same URL.
  std::string p = path.size() && path[0] == '/' ? path.substr(1) : path;
  std::vector<std::string> headers{"Accept: application/json"};
  // Without a log-in the request still goes out, just without this header.
  if (isLoggedIn()) headers.push_back("Authorization: Bearer " + token_.tokenString);
  http_.request("GET", base_ + api::kGraph + p, headers, {},
                detail::guarded(alive_, asResult([done = std::move(done)](const DialogResult& r) {
                                  if (done) done({r.error, r.raw});
                                })));
}

void SocialClient::gameRequest(const std::string& message, const std::vector<std::string>& to,
                               std::function<void(const DialogResult&)> done) {
  // A list of pairs that each start with a string becomes a JSON object, here with "to" as an
  // array. dump() throws on text that is not UTF-8, so message and ids must be valid.
  json body{{"message", message}, {"to", to}};
  http_.request("POST", base_ + api::kGameRequest,
                {"Content-Type: application/json", "Authorization: Bearer " + token_.tokenString}, body.dump(),
                detail::guarded(alive_, asResult(std::move(done))));
}

void SocialClient::shareLink(const std::string& link, std::function<void(const DialogResult&)> done) {
  json body{{"link", link}};
  http_.request("POST", base_ + api::kShareLink,
                {"Content-Type: application/json", "Authorization: Bearer " + token_.tokenString}, body.dump(),
                detail::guarded(alive_, asResult(std::move(done))));
}

}  // namespace rl::services
