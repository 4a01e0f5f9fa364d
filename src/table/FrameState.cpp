/*
 * Puts the frame kept in the session, and the match's mode and connection flags, back to their
 * starting values.
 */
#include "table/FrameState.h"

namespace rl {

void resetAllData(GameSession& s) {
  FrameState& f = frameOf(s);
  f.wasFault = f.validPot = f.stopTimer = f.ownSolids = f.playersHaveTypes = f.firstBallTouched = false;
  f.hasCueInHand = f.ballsStruck = false;
  f.offlinePlayerTurn = 1;
  f.offlinePlayer1OwnSolid = true;
  f.solidsPotted = f.stripesPotted = f.ballTouchedBand = 0;
  f.messageTime = 0;
  f.faultMessage.clear();
  // A new list rather than a cleared one: other holders of the old pointer keep their contents,
  // and the rules can dereference this without a null check.
  f.ballTouchBeforeStrike = std::make_shared<std::vector<std::string>>();
  MatchSetup& m = s.match;
  m.readyToAnimateCoins = m.opponentDisconnected = m.offlineMode = false;
  m.receivedInitPositions = false;
  m.opponentActive = true;
}

}  // namespace rl
