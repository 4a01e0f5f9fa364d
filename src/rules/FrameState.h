#pragma once
// The running frame as the rules keep it: groups, fouls, pots, the shot's contacts, the turn.

#include <memory>
#include <string>
#include <vector>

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

}  // namespace rl
