#pragma once
// The running frame as the table's rules and controllers keep it: groups, fouls, pots, the
// shot's contacts, the turn. It lives in the game session so that a frame's state survives the
// scene loads between its setup and its end, as the result screen and the room expect.

#include <memory>
#include <string>
#include <vector>
#include "state/GameSession.h"

namespace rl {

struct FrameState {
  bool ownSolids = false;
  bool playersHaveTypes = false;
  bool firstBallTouched = false;
  bool wasFault = false;
  bool validPot = false;
  std::string faultMessage;
  bool hasCueInHand = false;
  bool ballsStruck = false;
  // Shared so that a reset can hand out a new list while holders of the old keep theirs.
  std::shared_ptr<std::vector<std::string>> ballTouchBeforeStrike = std::make_shared<std::vector<std::string>>();
  bool calledPocket = false;
  int calledPocketID = 0;
  bool callPocketBlack = false;
  bool callPocketAll = false;
  bool showTargetLines = false;
  int solidsPotted = 0;
  int stripesPotted = 0;
  bool noTypesPottedStriped = false;
  bool noTypesPottedSolid = false;
  int ballTouchedBand = 0;
  int offlinePlayerTurn = 1;
  bool offlinePlayer1OwnSolid = true;
  bool stopTimer = false;
  float messageTime = 0;
};

inline FrameState& frameOf(const GameSession& s) { return s.services.slot<FrameState>(); }

// Back to the state before any frame; player, opponent, cue, coins, room ownership, table,
// stake, result flags and the called pocket stay.
void resetAllData(GameSession& s);

}  // namespace rl
