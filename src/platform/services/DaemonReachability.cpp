/*
 * Probes the daemon with one GET per check; even a 404 or 500 counts as reachable, and only status
 * 0 does not.
 */
#include "platform/services/DaemonReachability.h"

#include "platform/services/JsonCall.h"

namespace rl::services {

DaemonReachability::DaemonReachability(HttpTransport& http, std::string probeUrl)
    : http_(http), url_(std::move(probeUrl)) {}

void DaemonReachability::check(std::function<void(bool)> done) {
  // If this object is destroyed first, `done` is never called.
  http_.request("GET", url_, {}, {}, detail::guarded(alive_, [done = std::move(done)](const HttpResponse& r) {
                  if (done) done(r.status != 0);
                }));
}

}  // namespace rl::services
