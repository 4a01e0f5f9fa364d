#pragma once
// The chat service over ENet: channels, online status, watched friends with status updates,
// private messages carrying the sender's authenticated account id. One thread owns all state.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/services/wire/ChatProtocol.h"
#include "server/chat/Presence.h"
#include "server/common/Crypto.h"
#include "server/common/EnetHost.h"

struct _ENetHost;
struct _ENetPeer;

namespace rl::server {

struct ChatStats {
  std::uint64_t dropped = 0;
  std::uint64_t rateLimited = 0;  // messages refused for coming too fast
  std::size_t users = 0;
  std::size_t channels = 0;  // with at least one subscriber
};

class ChatService : private Presence::Listener {
 public:
  ChatService(const std::string& bindAddress, std::uint16_t port, const TokenSigner& signer, const EnetLimits& limits);
  ~ChatService();
  std::uint16_t port() const { return port_; }
  // Replaces this daemon's own presence (e.g. with one shared by other daemons); before start() only.
  void usePresence(std::unique_ptr<Presence> presence);
  void start();
  void stop();
  ChatStats stats() const;

 private:
  struct User;
  void run();
  void onReceive(_ENetPeer* peer, const std::uint8_t* data, std::size_t size);
  void onDisconnect(_ENetPeer* peer);
  void handle(User& u, const wire::ChatMessage& m);
  void send(_ENetPeer* peer, const wire::ChatMessage& m);
  void fail(User& u, wire::ChatOp op, const std::string& why);
  std::int32_t localStatus(const std::string& accountId) const;  // over this node's connections
  void statusChanged(const std::string& user, int status) override;  // tells this node's watchers
  void privateMessage(const std::string& from, const std::string& to, const std::string& text) override;

  bool withinRate(User& u, std::size_t deliveries);  // takes from the sender's buckets

  const TokenSigner& signer_;
  const EnetLimits limits_;
  AddressCount perAddress_;
  std::atomic<std::uint64_t> rateLimited_{0};
  _ENetHost* host_ = nullptr;
  std::uint16_t port_ = 0;
  ServiceThread loop_;
  std::atomic<std::uint64_t> dropped_{0};
  std::atomic<std::size_t> userCount_{0}, channelCount_{0};
  std::map<_ENetPeer*, std::unique_ptr<User>> users_;
  std::multimap<std::string, User*> byAccount_;       // one account may hold several connections
  std::map<std::string, std::set<User*>> watchers_;   // watched account id -> who watches
  std::map<std::string, std::set<User*>> channels_;
  std::unique_ptr<Presence> presence_ = makeInProcessPresence();
};

}  // namespace rl::server
