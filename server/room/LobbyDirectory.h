#pragma once
// The lobby: open rooms with their lobby-visible properties, and the atomic claim a random join
// makes on one of them. A single daemon uses the in-process directory; several daemons would
// share a table claimed with UPDATE ... WHERE open ... RETURNING, and send the client to `node`.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/services/wire/Value.h"

namespace rl::server {

struct LobbyListing {
  std::string room;
  std::string node;               // which daemon holds the room
  wire::Properties properties;    // lobby-visible properties only
  std::uint8_t maxPlayers = 2;
  std::uint8_t players = 0;
};

class LobbyDirectory {
 public:
  virtual ~LobbyDirectory() = default;
  // Lists a visible room (players 0); replaces an earlier listing of the same name.
  virtual void publish(const LobbyListing& listing) = 0;
  virtual void setProperties(const std::string& room, const wire::Properties& lobbyVisible) = 0;
  // Takes one seat in the longest-waiting open room whose properties hold every expected value
  // (and whose size is `maxPlayers`, unless that is 0); nothing when none matches.
  virtual std::optional<LobbyListing> claimRandom(const wire::Properties& expected, std::uint8_t maxPlayers) = 0;
  virtual void joined(const std::string& room) = 0;  // a seat taken by name
  virtual void left(const std::string& room) = 0;    // a seat given back
  virtual void remove(const std::string& room) = 0;
};

std::unique_ptr<LobbyDirectory> makeInProcessLobby();
// The same, for the room hosts of one daemon, each on its own thread.
std::unique_ptr<LobbyDirectory> makeSharedInProcessLobby();

}  // namespace rl::server
