#pragma once
// A player through the game's own room client, its callbacks written down in `log`, and a
// poll loop for a few of them.

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/RoomClient.h"

namespace rl::test {

struct RoomSeat {
  std::vector<std::string> log;
  services::RoomClient room;

  RoomSeat() : room(loggingCallbacks()) {}
  bool saw(const std::string& what) const { return std::find(log.begin(), log.end(), what) != log.end(); }

 private:
  services::RoomCallbacks loggingCallbacks() {
    services::RoomCallbacks cb;
    cb.connectedToMaster = [this] { log.push_back("master"); };
    cb.disconnected = [this](const std::string& c) { log.push_back("disconnected:" + c); };
    cb.joinedRoom = [this] { log.push_back("joined"); };
    cb.joinRandomFailed = [this](const std::string&) { log.push_back("random-failed"); };
    cb.operationFailed = [this](const std::string& m) { log.push_back("failed:" + m); };
    return cb;
  }
};

// Polls the seats until `done` or `timeout`; false on the timeout.
inline bool pumpSeatsUntil(std::initializer_list<RoomSeat*> seats, const std::function<bool()>& done,
                           std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    for (auto* s : seats) s->room.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace rl::test
