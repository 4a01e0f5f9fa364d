#pragma once
// The failure every service client reports: what the daemon said, or why nothing came back.

#include <functional>
#include <string>

namespace rl::services {

struct ServiceError {
  int httpStatus = 0;   // 0 when no reply arrived (connection, TLS or time-out failure)
  std::string code;     // the daemon's error code, e.g. "EmailAddressNotAvailable", or "NetworkError"
  std::string message;  // human-readable; never holds a credential
};

using FailureHandler = std::function<void(const ServiceError&)>;

}  // namespace rl::services
