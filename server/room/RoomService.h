#pragma once
// The room service over ENet: lobby, rooms of at most two players, random join filtered by
// lobby-visible properties, join-or-create by name, typed events relayed reliably and in order.
// One thread owns the ENet host and every room; nothing else touches them.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/services/wire/RoomProtocol.h"
#include "server/common/Crypto.h"
#include "server/common/EnetHost.h"
#include "server/room/LobbyDirectory.h"

struct _ENetHost;
struct _ENetPeer;

namespace rl::server {

struct RoomStats {
  std::uint64_t dropped = 0;  // garbage, truncated or out-of-turn packets
  std::size_t rooms = 0, players = 0;
};

class RoomService {
 public:
  // Binds at once (port 0 picks a free one); throws std::runtime_error when it cannot.
  RoomService(const std::string& bindAddress, std::uint16_t port, const TokenSigner& signer, const EnetLimits& limits);
  ~RoomService();
  std::uint16_t port() const { return port_; }
  void start();
  void stop();  // disconnects every peer, then joins the thread
  RoomStats stats() const;

 private:
  struct Player;
  struct Room;
  void run();
  void onReceive(_ENetPeer* peer, const std::uint8_t* data, std::size_t size);
  void onDisconnect(_ENetPeer* peer);
  void handle(Player& p, wire::RoomMessage& m);
  void send(_ENetPeer* peer, const wire::RoomMessage& m);
  void fail(Player& p, wire::RoomOp op, const std::string& why);
  void enter(Player& p, Room& r, bool created);
  void leave(Player& p);
  Room& createRoom(std::string name, bool visible, std::uint8_t maxPlayers);
  wire::Properties lobbyVisible(const Room& r, const wire::Properties& p) const;

  const TokenSigner& signer_;
  _ENetHost* host_ = nullptr;
  std::uint16_t port_ = 0;
  ServiceThread loop_;
  std::atomic<std::uint64_t> dropped_{0};
  std::atomic<std::size_t> roomCount_{0}, playerCount_{0};
  std::map<_ENetPeer*, std::unique_ptr<Player>> players_;
  AddressCount perAddress_;
  std::map<std::string, std::unique_ptr<Room>> rooms_;
  std::unique_ptr<LobbyDirectory> lobby_ = makeInProcessLobby();
  std::string node_ = "local";
};

}  // namespace rl::server
