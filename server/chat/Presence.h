#pragma once
// Presence: each user's online status, and private messages routed to wherever the recipient is
// connected. A single daemon uses the in-process bus; daemons on one PostgreSQL relay the same
// calls through LISTEN/NOTIFY. Called from the chat service's thread.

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
  // Hands a private message on to the other nodes where `to` is connected; this node's own
  // connections are the caller's to reach.
  virtual void deliver(const std::string& from, const std::string& to, const std::string& text) = 0;
  // False when there are no other nodes (deliver and poll then do nothing).
  virtual bool shared() const { return true; }
  // Hands what other nodes said to the listener; called often from the chat service's thread.
  virtual void poll() {}
};

std::unique_ptr<Presence> makeInProcessPresence();
// Shared with every daemon whose chat service uses the same PostgreSQL store at `url`; `node`
// names this one among them ("address:port"). Throws std::runtime_error when it cannot connect.
std::unique_ptr<Presence> makePostgresPresence(const std::string& url, const std::string& node);

}  // namespace rl::server
