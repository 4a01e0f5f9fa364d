#pragma once
// How the table talks to the other device: numbered match events with one typed content value,
// delivered reliably and in order to the other player of the room. The room client implements
// it online; tests use the in-process channel to play the other device.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/math/Vector.h"

namespace rl {

// none, int, bool, string, 3-vector, quaternion, array of 3-vectors.
using MatchValue = std::variant<std::monostate, int32_t, bool, std::string, Vector3, Quaternion, std::vector<Vector3>>;
using MatchHandler = std::function<void(uint8_t code, const MatchValue& content, int senderActor)>;

class MatchChannel {
 public:
  virtual ~MatchChannel() = default;
  // False when there is no room to send to (the event is dropped).
  virtual bool raiseEvent(uint8_t code, const MatchValue& content) = 0;
  virtual void flush() = 0;
  virtual int subscribe(MatchHandler handler) = 0;
  virtual void unsubscribe(int id) = 0;
  // This player's actor in the room, 0 while there is none.
  virtual int localActor() const { return 0; }

  // Expires with the channel. A scene's subscriber can outlive it (a sign-in restart tears the
  // channel's owner down before the scene goes), so it checks this before calling in again.
  std::weak_ptr<void> lifetime() const { return lifetime_; }

 private:
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

// The other device played by code: records what the table raised, and delivers what the
// other device would send to the subscribed handlers.
class InProcessMatchChannel : public MatchChannel {
 public:
  struct Raised {
    uint8_t code;
    MatchValue content;
  };
  bool raiseEvent(uint8_t code, const MatchValue& content) override {
    raised.push_back({code, content});
    return true;
  }
  void flush() override { ++flushes; }
  int subscribe(MatchHandler h) override {
    handlers.emplace_back(next, std::move(h));
    return next++;
  }
  void unsubscribe(int id) override {
    std::erase_if(handlers, [id](auto& p) { return p.first == id; });
  }
  int localActor() const override { return actor; }
  // As if the other device had raised it.
  void deliver(uint8_t code, const MatchValue& content, int senderActor = 2) {
    auto copy = handlers;
    for (auto& [id, h] : copy) h(code, content, senderActor);
  }
  std::vector<uint8_t> codes() const {
    std::vector<uint8_t> c;
    for (auto& r : raised) c.push_back(r.code);
    return c;
  }

  std::vector<Raised> raised;
  int flushes = 0;
  int actor = 1;  // this device's; the other device sends as 2
  std::vector<std::pair<int, MatchHandler>> handlers;
  int next = 1;
};

}  // namespace rl
