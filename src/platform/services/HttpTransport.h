#pragma once
// HTTP for the game's service clients on libcurl's multi interface: requests start at once and
// complete inside poll(), which the engine pumps once per frame. No threads; poll() never blocks.
// Every callback, including failures found before a request could even start, runs from poll().

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rl::services {

struct HttpResponse {
  int status = 0;  // 0: no reply (see transportError)
  std::string body;
  std::string transportError;
};

struct HttpOptions {
  std::string caFile;               // extra CA bundle for a deployment's own certificate; empty: system store
  long timeoutMs = 15000;           // whole request
  std::size_t maxBody = 16u << 20;  // replies above this fail rather than fill memory
  // Connections kept to one host; more requests wait for one of them. A daemon that gives each
  // connection a worker is not starved by one client's idle kept-alive connections.
  long maxHostConnections = 2;
};

class HttpTransport {
 public:
  using Callback = std::function<void(const HttpResponse&)>;
  explicit HttpTransport(HttpOptions options = {});
  ~HttpTransport();
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  // `headers` are "Name: value" lines. An empty method means GET.
  void request(const std::string& method, const std::string& url, const std::vector<std::string>& headers,
               std::string body, Callback done);
  // Runs `fn` from the next poll(): lets clients report synchronous failures on the loop, in order.
  void defer(std::function<void()> fn);
  // Advances every transfer without waiting and delivers what has finished.
  void poll();
  std::size_t inFlight() const;

  struct Transfer;  // one request in flight; defined in the .cpp

 private:
  HttpOptions options_;
  void* multi_ = nullptr;
  std::map<void*, std::unique_ptr<Transfer>> transfers_;
  std::vector<std::function<void()>> deferred_;
};

}  // namespace rl::services
