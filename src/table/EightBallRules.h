/*
 * Lets callers that hold a GameSession use rules written against a FrameState and a MatchFacts.
 * The frame is passed by reference, so changes to it land in the session at once, but the win and
 * loss flags are worked on in a local copy. SessionRuleHost writes that copy back before it
 * forwards a host call, and the wrappers for pocket entries and shots write it back once more at
 * the end.
 */
#pragma once
// The rules over the game session: the frame state in its slot, the match's facts in its set-up.
// A host call made while a judgement runs sees the result the rules have set so far.

#include <string_view>

#include "rules/EightBallRules.h"
#include "state/GameSession.h"
#include "table/FrameState.h"

namespace rl::rules {

// Filled by position, so the order here has to follow the members of MatchFacts.
inline MatchFacts factsOf(const GameSession& gm) { return {gm.match.offlineMode, gm.match.iWon, gm.match.iLost}; }
// offlineMode is left out because it is an input to the rules; only the two flags are results.
inline void keepFacts(GameSession& gm, const MatchFacts& f) {
  gm.match.iWon = f.iWon;
  gm.match.iLost = f.iLost;
}

// The argument's type picks the overload, so this reaches the FrameState version and does not call
// itself.
inline bool groupComplete(const GameSession& gm) { return groupComplete(frameOf(gm)); }

inline PocketEntry applyPocketEntry(GameSession& gm, std::string_view ballTag, std::string_view triggerTag,
                                    bool alreadyPotted, bool isShooter) {
  MatchFacts f = factsOf(gm);
  PocketEntry e = applyPocketEntry(frameOf(gm), f, ballTag, triggerTag, alreadyPotted, isShooter);
  // Without this a win or loss set by the 8 would vanish with the local copy.
  keepFacts(gm, f);
  return e;
}

inline void applyContact(GameSession& gm, std::string_view ballTag, std::string_view otherTag, bool isShooter) {
  applyContact(frameOf(gm), ballTag, otherTag, isShooter);
}

// Hands the session the rules' result before each host call, as when the rules wrote it there.
class SessionRuleHost : public RuleHost {
 public:
  // Holds references only, so the session, facts and host must outlive it. Because facts_ refers
  // to the caller's working copy, later changes by the rules are seen at the next host call.
  SessionRuleHost(GameSession& gm, const MatchFacts& facts, RuleHost& host) : gm_(gm), facts_(facts), host_(host) {}
  void hideAllControllers() override { keep().hideAllControllers(); }
  void playTableSound(int index) override { keep().playTableSound(index); }
  void showResultBanner(bool winningPicture) override { keep().showResultBanner(winningPicture); }
  void showPottedBalls(bool ownSolid) override { keep().showPottedBalls(ownSolid); }
  void respotCueBall(bool centre) override { keep().respotCueBall(centre); }
  // RuleHost declares this query const, but keep() writes to the session, hence the cast.
  bool cueBallOffTable() const override { return const_cast<SessionRuleHost*>(this)->keep().cueBallOffTable(); }
  void markOpponentBallsStopped() override { keep().markOpponentBallsStopped(); }
  void startMyTurn(bool showTurnMessage) override { keep().startMyTurn(showTurnMessage); }
  void startOpponentTurn() override { keep().startOpponentTurn(); }
  void raiseBreakPlayed() override { keep().raiseBreakPlayed(); }
  void raiseFrameWon() override { keep().raiseFrameWon(); }
  void raiseFrameLost() override { keep().raiseFrameLost(); }
  void raiseGroups(bool receiverOwnsSolids) override { keep().raiseGroups(receiverOwnsSolids); }

 private:
  RuleHost& keep() {
    keepFacts(gm_, facts_);
    return host_;
  }
  GameSession& gm_;
  const MatchFacts& facts_;
  RuleHost& host_;
};

inline void checkShot(GameSession& gm, RuleHost& host) {
  MatchFacts f = factsOf(gm);
  SessionRuleHost h(gm, f, host);
  checkShot(frameOf(gm), f, h);
  // Covers flags changed after the last host call, or in a judgement that made none.
  keepFacts(gm, f);
}

inline void checkBallsTypes(GameSession& gm, RuleHost& host, bool fault, bool wasServer, bool setSolid) {
  MatchFacts f = factsOf(gm);
  SessionRuleHost h(gm, f, host);
  checkBallsTypes(frameOf(gm), f, h, fault, wasServer, setSolid);
}

}  // namespace rl::rules
