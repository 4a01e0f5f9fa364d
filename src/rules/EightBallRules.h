#pragma once
// The referee of a frame of eight-ball. The pocket-entry and contact rules record facts about
// the running shot in the frame state as ball bodies report events; the shot judgement decides
// the frame, the break, the groups and the turn from those facts once the shot is over. What a
// decision does to the table (banner, sounds, events to the other device, re-spots, the next
// turn) goes through a RuleHost: the table controller on a device, the shot judge elsewhere.

#include <string_view>
#include <vector>

#include "platform/math/Vector.h"
#include "rules/FrameState.h"

namespace rl {

// What the rules need done on the table.
class RuleHost {
 public:
  virtual ~RuleHost() = default;
  virtual void hideAllControllers() = 0;
  virtual void playTableSound(int index) = 0;  // the scene objects' audioSources[index]
  // Shows the result banner with its winning or losing picture and plays its animation.
  virtual void showResultBanner(bool winningPicture) = 0;
  // The pocketed-ball display with the local player's group on its side; online it also sets
  // FrameState.ownSolids = ownSolid.
  virtual void showPottedBalls(bool ownSolid) = 0;
  // Puts the cue ball back on the table centre or the head spot (getNewWhiteBallPosition).
  virtual void respotCueBall(bool centre) = 0;
  // The cue ball is out of play (dropped, switched off), whatever the shot's facts recorded.
  virtual bool cueBallOffTable() const { return false; }
  virtual void markOpponentBallsStopped() = 0;
  virtual void startMyTurn(bool showTurnMessage) = 0;
  virtual void startOpponentTurn() = 0;
  // Online only: the rule events to the other device (MatchEvent BreakPlayed, SenderWon,
  // SenderLost, Groups).
  virtual void raiseBreakPlayed() = 0;
  virtual void raiseFrameWon() = 0;
  virtual void raiseFrameLost() = 0;
  virtual void raiseGroups(bool receiverOwnsSolids) = 0;
};

namespace rules {

// The match's facts the rules read and decide: offline or online, and the frame's result as it
// stands (provisional while a shot runs, the result once checkShot has judged it).
struct MatchFacts {
  bool offline = false;
  bool iWon = false;
  bool iLost = false;
};

// 1..15 for "Ball1".."Ball15"; -1 for any other tag (the cue ball included).
int ballNumber(std::string_view tag);
bool isCueBall(std::string_view tag);
// Whether ball n is one the shooter may not hit first. Only the other group is marked (never the
// 8, nor own balls when the group is down), and only once groups are assigned.
bool isWrongBall(int n, bool playersHaveTypes, bool shooterOwnsSolids);
// The shooter's group is down: every ball of it potted, counted before the current pot.
bool groupComplete(const FrameState& frame);

enum class PocketEntry { Ignored, CueBall, ObjectBall };
// A ball entered a trigger. CueBall: take the cue ball off the table; ObjectBall: mark the ball
// potted and take it off. isShooter: the local device is the shooter (offline always).
PocketEntry applyPocketEntry(FrameState& frame, MatchFacts& match, std::string_view ballTag,
                             std::string_view triggerTag, bool alreadyPotted, bool isShooter);
// A ball touched another ball or a cushion.
void applyContact(FrameState& frame, std::string_view ballTag, std::string_view otherTag, bool isShooter);

// Judges the shot on the shooter's device, once the balls are at rest.
void checkShot(FrameState& frame, MatchFacts& match, RuleHost& host);
// Group assignment from the kinds potted in this shot.
void checkBallsTypes(FrameState& frame, const MatchFacts& match, RuleHost& host, bool fault, bool wasServer,
                     bool setSolid);

// The re-spot place: the table centre or the head spot, moved 0.1 towards -x for as long as
// an object ball lies within 0.38 of it (x-y distance).
Vector3 respotPosition(bool centre, const std::vector<Vector3>& objectBalls);

// Whether a ball with its centre here (x-y) would drop into a pocket: inside a capture circle,
// or within the small margin clearOfPockets keeps.
bool overPocket(Vector3 p);
// p moved straight out of any capture circle it lies in, with a small margin: a cue ball in
// hand put there stays on the cloth.
Vector3 clearOfPockets(Vector3 p);

}  // namespace rules
}  // namespace rl
