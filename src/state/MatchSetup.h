#pragma once
// The match as it was agreed before the table loads, and what becomes of it across frames:
// the table scene reads it when it builds, the room and the winner screen update it.

#include <string>
#include <vector>

#include "platform/engine/Texture.h"
#include "platform/math/Vector.h"

namespace rl {

struct MatchSetup {
  bool offlineMode = false;
  int tableNumber = 0;
  int payoutCoins = 15000000;
  bool roomOwner = false;
  float playerTime = 60;
  std::string nameOpponent;
  engine::TexturePtr avatarOpponent;
  int opponentCueIndex = 0;
  int opponentCueTime = 0;
  std::string challengedFriendID;
  bool inviteFriendActivated = false;
  // The room's view of the other player.
  bool opponentActive = true;
  bool opponentDisconnected = false;
  bool playerDisconnected = false;
  // The owner's rack, as the guest received it.
  bool receivedInitPositions = false;
  std::vector<Vector3> initPositions;
  // Which rack that is (one more per rack received), and which the table last put out: a rematch's
  // table opened before its new rack came waits for it rather than showing the last frame's.
  unsigned rackNumber = 0, rackPlaced = 0;
  bool readyToAnimateCoins = false;
  // The last frame's result, for the winner screen.
  bool iWon = false;
  bool iLost = false;
};

}  // namespace rl
