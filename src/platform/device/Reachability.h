#pragma once
// Whether the device can reach the network. The answer never comes from inside check(): it
// arrives later on the main loop, since finding out may take a round trip.

#include <functional>

namespace rl {

class Reachability {
 public:
  virtual ~Reachability() = default;
  virtual void check(std::function<void(bool reachable)> done) = 0;
};

}  // namespace rl
