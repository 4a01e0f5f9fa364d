#pragma once
// What every JSON-over-HTTP service of the daemon shares: the request as handlers see it, the
// error reply, field checks. Handlers throw HttpError; the server turns it into the reply.

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace rl::server {

struct HttpRequest {
  std::string method, path;                    // path percent-decoded
  std::map<std::string, std::string> params;   // query, decoded
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string remoteAddress;  // numeric text
  // What per-source limits count by: the address, or its /64 for IPv6, which one subscriber holds.
  std::string source;

  std::string header(std::string_view name) const;  // any case; empty when absent
  std::string param(const std::string& name) const;
  bool hasParam(const std::string& name) const { return params.count(name) != 0; }
};

struct HttpError {
  int status;
  std::string code;     // stable, machine-readable
  std::string message;  // shown to the player or logged; never holds a secret
};

using JsonHandler = std::function<nlohmann::json(const HttpRequest&, const nlohmann::json& body)>;

// {"error": code, "message": text}
std::string errorBody(const std::string& code, const std::string& message);

// The credential of "Authorization: Bearer <token>", or empty.
std::string bearerToken(const HttpRequest& req);

// UTF-8 without NUL: PostgreSQL ends text at a NUL and SQLite compares it, so the two stores
// would disagree about the same value.
bool isCleanText(std::string_view s);
// Throws a 400 naming the first key or string value anywhere in `j` that is not clean text.
void requireCleanText(const nlohmann::json& j);

// Field readers: a missing field, a wrong JSON type or a length outside [minLen, maxLen] is a 400.
std::string stringField(const nlohmann::json& body, const char* key, std::size_t minLen, std::size_t maxLen);
std::string optionalString(const nlohmann::json& body, const char* key, std::size_t maxLen);
bool boolField(const nlohmann::json& body, const char* key, bool fallback);

// Client-chosen text made safe for one log line: control bytes and invalid UTF-8 become \xNN.
std::string loggable(std::string_view s, std::size_t maxLen = 64);

}  // namespace rl::server
