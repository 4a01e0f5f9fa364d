/*
 * Keeps online status in one in-memory map and tells the listener of each announced change
 * directly, inside the announcing call.
 */
#include "server/chat/Presence.h"

#include <map>

#include "platform/services/wire/ChatProtocol.h"

namespace rl::server {

namespace {

class InProcessPresence final : public Presence {
 public:
  void setListener(Listener* l) override { listener_ = l; }
  void announce(const std::string& user, int status) override {
    // Offline is stored as absence: the entry is erased, and status() reads a missing user as
    // offline, so the map doesn't grow with users who have left.
    if (status == wire::kStatusOffline)
      statuses_.erase(user);
    else
      statuses_[user] = status;
    if (listener_) listener_->statusChanged(user, status);
  }
  int status(const std::string& user) const override {
    auto it = statuses_.find(user);
    return it == statuses_.end() ? wire::kStatusOffline : it->second;
  }
  void deliver(const std::string&, const std::string&, const std::string&) override {}
  bool shared() const override { return false; }

 private:
  Listener* listener_ = nullptr;
  std::map<std::string, int> statuses_;
};

}  // namespace

std::unique_ptr<Presence> makeInProcessPresence() { return std::make_unique<InProcessPresence>(); }

}  // namespace rl::server
