#pragma once
// The table's match channel over the room service's client: events go to the other player
// of the joined room, reliably and in order; the client's handlers run from its poll().

#include "match/MatchChannel.h"
#include "platform/services/RoomClient.h"

namespace rl {

class RoomMatchChannel : public MatchChannel {
 public:
  explicit RoomMatchChannel(services::RoomClient& client) : client_(client) {}

  bool raiseEvent(uint8_t code, const MatchValue& content) override {
    if (!client_.inRoom()) return false;  // the service refuses events outside a room
    client_.raiseEvent(code, content);
    return true;
  }
  void flush() override { client_.flush(); }
  int subscribe(MatchHandler handler) override { return client_.subscribe(std::move(handler)); }
  void unsubscribe(int id) override { client_.unsubscribe(id); }
  int localActor() const override { return client_.localActor(); }

 private:
  services::RoomClient& client_;
};

}  // namespace rl
