#pragma once
// Reachability on a machine that cannot ask its system: the network counts as reachable when
// the services daemon answers at all (any HTTP status), unreachable when nothing answers.

#include <memory>
#include <string>

#include "platform/device/Reachability.h"
#include "platform/services/HttpTransport.h"

namespace rl::services {

class DaemonReachability : public Reachability {
 public:
  // `probeUrl` is any address on the daemon; the transport's time-out bounds each check.
  DaemonReachability(HttpTransport& http, std::string probeUrl);
  void check(std::function<void(bool reachable)> done) override;

 private:
  HttpTransport& http_;
  std::string url_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace rl::services
