/*
 * Drives HTTP requests through one curl multi handle. request() builds a Transfer, which owns the
 * easy handle, headers, bodies and callback, and files it in transfers_ under its easy handle.
 * onData() fills the reply while poll() advances curl; poll() then takes finished transfers out of
 * the map and runs their callbacks after any deferred work.
 */
#include "platform/services/HttpTransport.h"

#include <curl/curl.h>

namespace rl::services {

// Held by unique_ptr so its address stays fixed: curl keeps raw pointers to it and to requestBody
// while the request runs.
struct HttpTransport::Transfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string requestBody;
  HttpResponse response;
  std::size_t maxBody = 0;
  bool overflow = false;
  Callback done;
  ~Transfer() {
    curl_slist_free_all(headers);
    if (easy) curl_easy_cleanup(easy);
  }
};

namespace {
std::size_t onData(char* p, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<HttpTransport::Transfer*>(user);
  std::size_t len = size * n;
  // A body of exactly maxBody bytes still passes; the chunk that would go past it is refused
  // whole.
  if (t->response.body.size() + len > t->maxBody) {
    // curl reports only a write error for this, so the flag lets poll() say "reply too large"
    // instead.
    t->overflow = true;
    return 0;  // makes curl abort the transfer
  }
  t->response.body.append(p, len);
  return len;
}
}  // namespace

HttpTransport::HttpTransport(HttpOptions options) : options_(std::move(options)) {
  static bool initialised = false;  // the game is single-threaded, so a plain flag does
  if (!initialised) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    initialised = true;
  }
  multi_ = curl_multi_init();
  if (multi_ && options_.maxHostConnections > 0)
    curl_multi_setopt(static_cast<CURLM*>(multi_), CURLMOPT_MAX_HOST_CONNECTIONS, options_.maxHostConnections);
}

HttpTransport::~HttpTransport() {
  // Easy handles must leave the multi handle before clear() frees them, and the multi handle goes
  // last. Callbacks of unfinished requests are not called.
  for (auto& [easy, t] : transfers_) curl_multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(easy));
  transfers_.clear();
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void HttpTransport::request(const std::string& method, const std::string& url, const std::vector<std::string>& headers,
                            std::string body, Callback done) {
  auto t = std::make_unique<Transfer>();
  t->easy = curl_easy_init();
  t->done = std::move(done);
  t->maxBody = options_.maxBody;
  t->requestBody = std::move(body);
  if (!t->easy) {
    auto cb = std::move(t->done);
    defer([cb] { cb(HttpResponse{0, {}, "cannot create a transfer"}); });
    return;
  }
  CURL* e = t->easy;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, options_.timeoutMs);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  // Limits the address to web schemes, so a file: URL fails instead of reading the local disk.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Certificates are always verified; a private deployment adds its CA rather than switching checks off.
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options_.caFile.c_str());
  for (const auto& h : headers) t->headers = curl_slist_append(t->headers, h.c_str());
  if (!method.empty() && method != "GET") {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    // curl does not copy this data, which is why the body was moved into the Transfer first. The
    // explicit size lets it contain zero bytes.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->requestBody.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(t->requestBody.size()));
  }
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
  curl_multi_add_handle(static_cast<CURLM*>(multi_), e);
  transfers_[e] = std::move(t);
}

void HttpTransport::defer(std::function<void()> fn) { deferred_.push_back(std::move(fn)); }

// Counts deferred functions too, so zero means neither a request nor a queued report is waiting
// for poll().
std::size_t HttpTransport::inFlight() const { return transfers_.size() + deferred_.size(); }

void HttpTransport::poll() {
  // Collect first, call after: callbacks may start new requests or defer more work.
  std::vector<std::function<void()>> ready;
  // Takes what was deferred up to now. Anything deferred by a callback below lands in the emptied
  // list and runs on the next poll().
  ready.swap(deferred_);
  auto* m = static_cast<CURLM*>(multi_);
  int running = 0;
  curl_multi_perform(m, &running);
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    auto it = transfers_.find(msg->easy_handle);
    if (it == transfers_.end()) continue;
    std::unique_ptr<Transfer> t = std::move(it->second);
    transfers_.erase(it);
    curl_multi_remove_handle(m, t->easy);
    if (msg->data.result == CURLE_OK) {
      long status = 0;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
      t->response.status = static_cast<int>(status);
    } else {
      t->response.status = 0;
      // Part of a body may have arrived before the failure; it is dropped so that status 0 comes
      // with an empty body.
      t->response.body.clear();
      t->response.transportError = t->overflow ? "reply too large" : curl_easy_strerror(msg->data.result);
    }
    // std::function needs a copyable callable, so the lambda cannot hold the unique_ptr. The
    // Transfer is freed when `ready` goes away, after the callbacks have run.
    auto shared = std::shared_ptr<Transfer>(std::move(t));
    ready.push_back([shared] { shared->done(shared->response); });
  }
  for (auto& fn : ready) fn();
}

}  // namespace rl::services
