#pragma once
// Where the device stores report problems. The default writes one line to stderr;
// tests and the game's logger plug in their own sink.

#include <functional>
#include <string_view>

namespace rl {

using LogSink = std::function<void(std::string_view line)>;

// Writes `line` to stderr prefixed with "rackline: ". Never receives secret values.
void logToStderr(std::string_view line);

}  // namespace rl
