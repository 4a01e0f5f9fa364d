#pragma once
// The room service over ENet: lobby, rooms of at most two players, random join filtered by
// lobby-visible properties, join-or-create by name, typed events relayed reliably and in order.
// Several ENet hosts, each with its own thread, rooms and players: a room lives on the host its
// name hashes to, and a request for it on another host is answered RoomOnHost. Only the lobby
// directory and the hosts' player counts are shared.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/wire/RoomProtocol.h"
#include "server/common/Crypto.h"
#include "server/common/EnetHost.h"
#include "server/room/AuthQueue.h"
#include "server/room/FrameReferee.h"
#include "server/room/LobbyDirectory.h"
#include "server/room/LobbyWorker.h"
#include "server/room/RefereedRelay.h"
#include "server/room/StakeWorker.h"

struct _ENetHost;
struct _ENetPeer;

namespace rl::server {

class PeerSendQueue;
class Escrow;

// The frames' stakes. A frame starts once both players of a room have said Ready (or, after a
// result, both asked for the rematch): each pays the table's entry fee into escrow. The result
// pays the whole escrow to the winner; a player who leaves before it forfeits to the other; a
// room that empties without one gives both stakes back. Without an escrow frames stake nothing.
// The result is the daemon's referee's, who judges the strikes itself from the owner's rack on;
// a frame it cannot follow is left to the players' own result events.
struct RoomStakes {
  Escrow* escrow = nullptr;
  std::function<std::optional<std::int64_t>(int table)> fee;  // the table's entry fee, if it has one
  double judgeMaxSeconds = 120;      // of play in one shot before the referee gives up on the frame
  std::size_t judgeQueuedShots = 8;  // strikes of one frame waiting for the judge at once
  // A player whose link drops mid-frame keeps its seat this long for a new connection of its
  // account to take back; 0: it leaves, and forfeits, at once.
  double seatGraceSeconds = 0;
  // A striker's own word on how its shot ended is waited for this long past the shot's own time
  // (a device waits up to a turn's time for the other's rest report); then the referee's stands.
  double shotCloseSeconds = 60;
  // Strikes one frame's referee judges a minute, five seconds' worth (at least five) at once. A
  // device strikes once a shot has come to rest, a headless bot a few times a second; the judge's
  // thread serves every room of the host.
  double judgeStrikesPerMinute = 600;
};

struct RoomStats {
  std::uint64_t dropped = 0;      // garbage, truncated or out-of-turn packets
  std::uint64_t rateLimited = 0;  // events and lobby requests refused to their senders
  std::uint64_t overfull = 0;     // connections dropped for not taking what was sent to them
  std::size_t rooms = 0, players = 0;
};

// What one connection may send. Events are relayed to the others of its room, so their rate is
// what the receivers must take in: a sender past it is refused, never its receivers dropped.
struct RoomLimits {
  double eventsPerSecond = 1000, eventBurst = 500;
  double eventBytesPerSecond = 256 * 1024, eventBurstBytes = 128 * 1024;
  // Each of these costs the lobby a call (on PostgreSQL a round trip) or the room a fan-out.
  double lobbyRequestsPerSecond = 5, lobbyRequestBurst = 20;
};

// What the hosts of one daemon share. Filled before any host starts; read-only after, apart from
// the lobby (locked) and the player counts.
struct RoomPlacement {
  explicit RoomPlacement(std::size_t hosts) : ports(hosts), players(hosts) {}
  std::vector<std::uint16_t> ports;
  std::vector<std::atomic<std::size_t>> players;
  std::unique_ptr<LobbyDirectory> lobby = makeSharedInProcessLobby();
  std::string address;  // advertised to clients sent here from other daemons
  std::size_t hostFor(const std::string& room) const { return std::hash<std::string>{}(room) % ports.size(); }
  std::size_t leastLoaded() const;
  // A lobby node names a room host as "address:port".
  std::string node(std::size_t host) const { return address + ":" + std::to_string(ports[host]); }
  std::optional<std::size_t> localHost(const std::string& node) const;
};

class RoomHost {
 public:
  // Binds at once (port 0 picks a free one); throws std::runtime_error when it cannot.
  // A peer with more than queueCapBytes of packets not yet acknowledged, beyond one sender's
  // burst (roomLimits.eventBurstBytes), is dropped.
  RoomHost(const std::string& bindAddress, std::uint16_t port, const TokenSigner& signer, const EnetLimits& limits,
           RoomPlacement& placement, std::size_t index, std::size_t queueCapBytes, const RoomLimits& roomLimits,
           RoomStakes stakes = {});
  ~RoomHost();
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
  Player* find(_ENetPeer* peer, std::uint64_t connection);
  // The lobby call a request waits for has answered: the player's later requests go on.
  void resume(Player& p);
  void joinClaimed(_ENetPeer* peer, std::uint64_t connection, std::uint64_t roomsBefore,
                   const wire::Properties& expected, std::optional<LobbyListing> claimed);
  void openRoom(Player& p, Room& r, wire::RoomOp op, wire::Properties listed);
  void opened(_ENetPeer* peer, std::uint64_t connection, const std::string& room, wire::RoomOp op,
              std::optional<std::string> holder);
  void waitForRoom(Player& p, Room& r, wire::RoomMessage& m);
  void send(_ENetPeer* peer, const wire::RoomMessage& m);
  void sendBytes(_ENetPeer* peer, const std::vector<std::uint8_t>& bytes);
  // False (and the sender told now and then) when the connection is past its allowance.
  bool allowRelay(Player& p, wire::RoomOp op, std::size_t bytes);
  bool allowLobbyRequest(Player& p, wire::RoomOp op);
  void redirect(Player& p, std::size_t host, const std::string& room);
  bool redirectTo(Player& p, const std::string& node, const std::string& room);  // false: not a node
  void queueAuthentication(Player& p, wire::RoomMessage& m);
  void serveAuthentications();
  void fail(Player& p, wire::RoomOp op, const std::string& why);
  void enter(Player& p, Room& r, bool created);
  // What a player entering (or back in) the room is told of it.
  wire::RoomMessage joinedRoom(const Player& p, const Room& r) const;
  void leave(Player& p);
  // A link gone without LeaveRoom: mid-frame and with a grace, the seat is kept for the account.
  void drop(Player& p);
  // Mid-frame with a grace: a dropped player's seat is kept.
  bool keepsSeats(const Room& r) const;
  // A new connection of an away seat's account takes the seat back (or over, from an older
  // connection of the account still in it).
  bool rejoin(Player& p, Room& r);
  // The leaving rules for a seat that is no longer the room's.
  void departed(Room& r, const std::string& account, std::int32_t actor);
  void expireAwaySeats(std::chrono::steady_clock::time_point now);
  std::chrono::steady_clock::duration seatGrace() const;
  // Shots whose striker's word is due, by when: the room, its number, the strike's count.
  struct WordDue {
    std::string room;
    std::uint64_t number, strike;
  };
  std::multimap<std::chrono::steady_clock::time_point, WordDue> wordsDue_;
  void expectWord(Room& r, const rules::Judgement& j);
  void closeOverdueWords(std::chrono::steady_clock::time_point now);
  // Whole seconds, rounded up and at least 1, until a seat away since `since` is given up.
  std::int32_t awaySecondsLeft(std::chrono::steady_clock::time_point since,
                               std::chrono::steady_clock::time_point now) const;
  // The frame as the daemon knows it, to a player taking its seat back: after the judgements
  // already asked for, as the referee's worker runs them in order.
  void sendFrameState(Player& p, Room& r);
  Room& createRoom(std::string name, bool visible, std::uint8_t maxPlayers);
  wire::Properties lobbyVisible(const Room& r, const wire::Properties& p) const;
  // The match events that move the frame's stakes.
  void stakeEvent(Player& p, std::uint8_t code, const wire::Value& content);
  void refereeEvent(Player& p, Room& r, std::uint8_t code, const wire::Value& content);
  void refereeMove(Room& r, int seat, std::uint8_t code, const wire::Value& content);
  int seatOf(const Room& r, const Player& p) const;  // -1: not one of the frame's two
  // A refereed frame's play: held to the referee's judgements (RefereedRelay).
  void relayRefereed(Player& p, Room& r, wire::RoomMessage& e);
  void deliver(Room& r, RefereedRelay::Outs& outs);
  void judged(const std::string& room, std::uint64_t number, const std::shared_ptr<FrameReferee>& referee, int seat,
              const FrameReferee::Call& call);
  // The referee gives up on the frame: its players' word decides it, but for a win claimed by
  // `blamed` (who sent what the referee could not take). Logged once.
  void unfollowed(Room& r, const std::string& why, const std::string& blamed = {});
  void openFrame(Room& r);
  // Empty `winner`: both stakes back. The room's players are told; one gone from it is not.
  void settleFrame(Room& r, const std::string& winner);
  // Tells the players, those still connected, that their balances moved: in the room or not,
  // as a game may leave the room before the word comes.
  using Connections = std::vector<std::pair<_ENetPeer*, std::uint64_t>>;
  void tellCoins(const Connections& to, std::uint8_t code);

  const TokenSigner& signer_;
  _ENetHost* host_ = nullptr;
  std::uint16_t port_ = 0;
  ServiceThread loop_;
  std::atomic<std::uint64_t> dropped_{0}, rateLimited_{0}, overfull_{0};
  std::atomic<std::size_t> roomCount_{0}, playerCount_{0};
  std::map<_ENetPeer*, std::unique_ptr<Player>> players_;
  AddressCount perAddress_;
  std::map<std::string, std::unique_ptr<Room>> rooms_;
  RoomPlacement& placement_;
  const std::size_t index_;
  std::string node_;
  const RoomLimits limits_;
  std::unique_ptr<PeerSendQueue> queue_;  // over host_'s slots
  AuthQueue<wire::RoomMessage> auths_;
  std::uint64_t connections_ = 0;
  std::chrono::steady_clock::time_point nextAwayExpiry_ = std::chrono::steady_clock::time_point::max();
  std::uint64_t roomsMade_ = 0;  // numbers the rooms, so an answer about a name can tell an old room from a new one
  LobbyWorker lobby_;
  RoomStakes stakes_;
  StakeWorker stakeWorker_{"escrow"};
  StakeWorker refereeWorker_{"referee"};  // the frames' judgements, each frame's in order
};

class RoomService {
 public:
  // `hosts` ENet hosts: the first on port, the others on morePorts, morePorts+1, ... (0: free ones).
  // `lobby` (default: this daemon's own) may be shared with other daemons, which send their clients
  // to `advertise` (default: bindAddress) for a room held here.
  RoomService(const std::string& bindAddress, std::uint16_t port, const TokenSigner& signer, const EnetLimits& limits,
              std::size_t hosts = 1, std::uint16_t morePorts = 0, std::size_t queueCapBytes = 256 * 1024,
              std::unique_ptr<LobbyDirectory> lobby = nullptr, const std::string& advertise = {},
              const RoomLimits& roomLimits = {}, const RoomStakes& stakes = {});
  std::uint16_t port() const { return placement_.ports.front(); }  // where clients connect first
  const std::vector<std::uint16_t>& ports() const { return placement_.ports; }
  void start();
  void stop();
  RoomStats stats() const;  // summed over the hosts

 private:
  RoomPlacement placement_;
  std::vector<std::unique_ptr<RoomHost>> hosts_;
};

}  // namespace rl::server
