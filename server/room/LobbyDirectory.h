#pragma once
// The lobby: open rooms with their lobby-visible properties, and the atomic claim a random join
// makes on one of them. A single daemon uses the in-process directory; daemons on one PostgreSQL
// share a table of every room, so a name belongs to one room host of them all and a client is
// sent to the `node` ("address:port") that holds it.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/services/wire/Value.h"

namespace rl::server {

struct LobbyListing {
  std::string room;
  std::string node;             // which room host holds the room
  bool visible = true;          // only visible rooms are found by a random join
  wire::Properties properties;  // lobby-visible properties only
  std::uint8_t maxPlayers = 2;
  std::uint8_t players = 0;
};

class LobbyDirectory {
 public:
  virtual ~LobbyDirectory() = default;
  // Lists a room (players 0), replacing an earlier listing of the same name and node. When
  // another node holds a room of that name, nothing changes and that node is returned.
  virtual std::optional<std::string> publish(const LobbyListing& listing) = 0;
  // The node holding a room of this name, if any.
  virtual std::optional<std::string> nodeOf(const std::string& room) = 0;
  virtual void setProperties(const std::string& room, const wire::Properties& lobbyVisible) = 0;
  // Takes one seat in the longest-waiting open room whose properties hold every expected value
  // (and whose size is `maxPlayers`, unless that is 0); nothing when none matches.
  virtual std::optional<LobbyListing> claimRandom(const wire::Properties& expected, std::uint8_t maxPlayers) = 0;
  virtual void joined(const std::string& room) = 0;  // a seat taken by name
  virtual void left(const std::string& room) = 0;    // a seat given back
  virtual void remove(const std::string& room) = 0;
  // A host serves `node` from now on: listings an earlier run of it left behind go. A lobby shared
  // by daemons also keeps the node marked alive from now until it ends, and neither offers nor
  // keeps the listings of a node whose daemon stopped marking it (one that died).
  virtual void startNode(const std::string& node) = 0;
  // True when every call answers in microseconds, so a room host may make it on its own thread.
  virtual bool answersAtOnce() const { return false; }
};

std::unique_ptr<LobbyDirectory> makeInProcessLobby();
// The same, for the room hosts of one daemon, each on its own thread.
std::unique_ptr<LobbyDirectory> makeSharedInProcessLobby();
// The table `lobby` of the PostgreSQL store at `url` (made if missing); thread-safe.
std::unique_ptr<LobbyDirectory> makePostgresLobby(const std::string& url);

}  // namespace rl::server
