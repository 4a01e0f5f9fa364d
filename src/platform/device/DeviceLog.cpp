/*
 * Provides the default log sink, which writes one prefixed line to std::cerr.
 */
#include "platform/device/DeviceLog.h"

#include <iostream>

namespace rl {

void logToStderr(std::string_view line) { std::cerr << "rackline: " << line << '\n'; }

}  // namespace rl
