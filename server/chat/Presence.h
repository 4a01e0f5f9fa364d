#pragma once
// Presence: each user's online status, and private messages routed to wherever the recipient is
// connected. A single daemon uses the in-process bus; several daemons would relay the same calls
// through PostgreSQL LISTEN/NOTIFY behind this interface. Called from the chat service's thread.

#include <memory>
#include <string>

namespace rl::server {

class Presence {
 public:
  struct Listener {
    virtual ~Listener() = default;
    virtual void statusChanged(const std::string& user, int status) = 0;
    virtual void privateMessage(const std::string& from, const std::string& to, const std::string& text) = 0;
  };
  virtual ~Presence() = default;
  virtual void setListener(Listener* listener) = 0;
  // This node's view of `user` changed (0 once its last connection here ended).
  virtual void announce(const std::string& user, int status) = 0;
  virtual int status(const std::string& user) const = 0;  // 0 for anyone not connected anywhere
  virtual void deliver(const std::string& from, const std::string& to, const std::string& text) = 0;
};

std::unique_ptr<Presence> makeInProcessPresence();

}  // namespace rl::server
