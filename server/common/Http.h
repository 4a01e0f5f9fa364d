#pragma once
// What every JSON-over-HTTP service of the daemon shares: the error reply, the body reader
// and field checks. Handlers throw HttpError; postJson turns it into the reply.

#include <httplib.h>

#include <cstddef>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace rl::server {

struct HttpError {
  int status;
  std::string code;     // stable, machine-readable
  std::string message;  // for the log line of the caller; never holds a secret
};

using JsonHandler = std::function<nlohmann::json(const httplib::Request&, const nlohmann::json& body)>;

// POST `path` with a JSON object body. Replies 200 with the handler's object, or the error shape
// {"error": code, "message": text}.
void postJson(httplib::Server& server, const std::string& path, JsonHandler handler);
void getJson(httplib::Server& server, const std::string& path, JsonHandler handler);

void sendError(httplib::Response& res, int status, const std::string& code, const std::string& message);

// The credential of "Authorization: Bearer <token>", or empty.
std::string bearerToken(const httplib::Request& req);

// Field readers: a missing field, a wrong JSON type or a length outside [minLen, maxLen] is a 400.
std::string stringField(const nlohmann::json& body, const char* key, std::size_t minLen, std::size_t maxLen);
std::string optionalString(const nlohmann::json& body, const char* key, std::size_t maxLen);
bool boolField(const nlohmann::json& body, const char* key, bool fallback);

}  // namespace rl::server
