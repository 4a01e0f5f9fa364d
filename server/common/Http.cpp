#include "server/common/Http.h"

#include <spdlog/spdlog.h>

namespace rl::server {

void sendError(httplib::Response& res, int status, const std::string& code, const std::string& message) {
  res.status = status;
  res.set_content(nlohmann::json{{"error", code}, {"message", message}}.dump(), "application/json");
}

namespace {
void run(const JsonHandler& handler, const httplib::Request& req, httplib::Response& res, const nlohmann::json& body) {
  try {
    res.set_content(handler(req, body).dump(), "application/json");
    res.status = 200;
  } catch (const HttpError& e) {
    sendError(res, e.status, e.code, e.message);
  } catch (const std::exception& e) {
    // Store and library errors name tables and states, never request contents.
    spdlog::error("{} {}: {}", req.method, req.path, e.what());
    sendError(res, 500, "InternalError", "the request could not be completed");
  }
}
}  // namespace

void postJson(httplib::Server& server, const std::string& path, JsonHandler handler) {
  server.Post(path, [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    nlohmann::json body = req.body.empty() ? nlohmann::json::object() : nlohmann::json::parse(req.body, nullptr, false);
    if (body.is_discarded()) return sendError(res, 400, "InvalidJson", "the request body is not valid JSON");
    if (!body.is_object()) return sendError(res, 400, "InvalidJson", "the request body must be a JSON object");
    run(handler, req, res, body);
  });
}

void getJson(httplib::Server& server, const std::string& path, JsonHandler handler) {
  server.Get(path, [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    run(handler, req, res, nlohmann::json::object());
  });
}

std::string bearerToken(const httplib::Request& req) {
  const std::string h = req.get_header_value("Authorization");
  constexpr std::string_view prefix = "Bearer ";
  if (h.size() <= prefix.size() || h.compare(0, prefix.size(), prefix) != 0) return {};
  return h.substr(prefix.size());
}

std::string stringField(const nlohmann::json& body, const char* key, std::size_t minLen, std::size_t maxLen) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_string())
    throw HttpError{400, "InvalidParameter", std::string("\"") + key + "\" must be a string"};
  const auto& s = it->get_ref<const std::string&>();
  if (s.size() < minLen || s.size() > maxLen)
    throw HttpError{400, "InvalidParameter",
                    std::string("\"") + key + "\" must be " + std::to_string(minLen) + " to " +
                        std::to_string(maxLen) + " bytes"};
  return s;
}

std::string optionalString(const nlohmann::json& body, const char* key, std::size_t maxLen) {
  if (!body.contains(key) || body.at(key).is_null()) return {};
  return stringField(body, key, 0, maxLen);
}

bool boolField(const nlohmann::json& body, const char* key, bool fallback) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) throw HttpError{400, "InvalidParameter", std::string("\"") + key + "\" must be a boolean"};
  return it->get<bool>();
}

}  // namespace rl::server
