/*
 * Keeps the lobby in memory: a list in waiting order, and a map from room name to list element.
 * Random claims walk the list from its front, calls about a named room go through the map, and
 * whatever adds or drops a listing must change both. A second class wraps the first in a mutex for
 * hosts on several threads.
 */
#include "server/room/LobbyDirectory.h"

#include <list>
#include <mutex>

namespace rl::server {

namespace {

// Owned by the room service's thread: no locking.
class InProcessLobby final : public LobbyDirectory {
 public:
  bool answersAtOnce() const override { return true; }
  std::optional<std::string> publish(const LobbyListing& l) override {
    // The old element must go first, or it would stay in the list with no index entry leading to
    // it. A room listed again waits from the back.
    remove(l.room);
    order_.push_back(l);
    index_[l.room] = std::prev(order_.end());
    return std::nullopt;
  }
  std::optional<std::string> nodeOf(const std::string& room) override {
    if (auto it = index_.find(room); it != index_.end()) return it->second->node;
    return std::nullopt;
  }
  void startNode(const std::string& node) override {
    for (auto it = order_.begin(); it != order_.end();)
      if (it->node == node) {
        // The index entry goes first, since the room's name dies with the list element.
        index_.erase(it->room);
        it = order_.erase(it);
      } else {
        ++it;
      }
  }
  void setProperties(const std::string& room, const wire::Properties& p) override {
    if (auto it = index_.find(room); it != index_.end())
      for (const auto& [k, v] : p) it->second->properties[k] = v;
  }
  // The expected values need only be a subset: a room may have further properties and still match.
  std::optional<LobbyListing> claimRandom(const wire::Properties& expected, std::uint8_t maxPlayers) override {
    for (auto& l : order_) {
      if (!l.visible || l.players >= l.maxPlayers) continue;
      if (maxPlayers != 0 && l.maxPlayers != maxPlayers) continue;
      bool match = true;
      for (const auto& [k, v] : expected) {
        auto it = l.properties.find(k);
        if (it == l.properties.end() || it->second != v) {
          match = false;
          break;
        }
      }
      if (!match) continue;
      // The seat is counted before the copy is made, so a room for 2 with 1 player is returned
      // with 2, and the next claim passes it by.
      ++l.players;
      return l;
    }
    return std::nullopt;
  }
  void joined(const std::string& room) override {
    if (auto it = index_.find(room); it != index_.end()) ++it->second->players;
  }
  void left(const std::string& room) override {
    // The test for 0 keeps the unsigned count from wrapping to 255, which would make the room look
    // full.
    if (auto it = index_.find(room); it != index_.end() && it->second->players > 0) --it->second->players;
  }
  void remove(const std::string& room) override {
    if (auto it = index_.find(room); it != index_.end()) {
      order_.erase(it->second);
      index_.erase(it);
    }
  }

 private:
  std::list<LobbyListing> order_;  // oldest first, so the longest wait is served first
  // List iterators stay valid while other elements come and go, so the index needs no repair.
  std::map<std::string, std::list<LobbyListing>::iterator> index_;
};

// Each call holds the mutex from start to end, so a claim's search and its seat are one step and
// two hosts cannot take the same last seat. Results are returned by value, so nothing points into
// the list after the unlock.
class LockedLobby final : public LobbyDirectory {
 public:
  bool answersAtOnce() const override { return true; }
  std::optional<std::string> publish(const LobbyListing& l) override {
    std::lock_guard g(m_);
    return inner_.publish(l);
  }
  std::optional<std::string> nodeOf(const std::string& room) override {
    std::lock_guard g(m_);
    return inner_.nodeOf(room);
  }
  void startNode(const std::string& node) override {
    std::lock_guard g(m_);
    inner_.startNode(node);
  }
  void setProperties(const std::string& room, const wire::Properties& p) override {
    std::lock_guard g(m_);
    inner_.setProperties(room, p);
  }
  std::optional<LobbyListing> claimRandom(const wire::Properties& expected, std::uint8_t maxPlayers) override {
    std::lock_guard g(m_);
    return inner_.claimRandom(expected, maxPlayers);
  }
  void joined(const std::string& room) override {
    std::lock_guard g(m_);
    inner_.joined(room);
  }
  void left(const std::string& room) override {
    std::lock_guard g(m_);
    inner_.left(room);
  }
  void remove(const std::string& room) override {
    std::lock_guard g(m_);
    inner_.remove(room);
  }

 private:
  std::mutex m_;
  InProcessLobby inner_;
};

}  // namespace

std::unique_ptr<LobbyDirectory> makeInProcessLobby() { return std::make_unique<InProcessLobby>(); }
std::unique_ptr<LobbyDirectory> makeSharedInProcessLobby() { return std::make_unique<LockedLobby>(); }

}  // namespace rl::server
