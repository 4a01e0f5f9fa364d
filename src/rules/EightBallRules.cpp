#include "rules/EightBallRules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "platform/physics/Table.h"
#include "rules/FaultTexts.h"

namespace rl::rules {

namespace {
bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }
bool isCalledPocket(const FrameState& frame, std::string_view triggerTag) {
  return triggerTag == "Pot" + std::to_string(frame.calledPocketID);
}
}  // namespace

int ballNumber(std::string_view tag) {
  constexpr std::string_view prefix = "Ball";
  if (tag.size() <= prefix.size() || tag.substr(0, prefix.size()) != prefix) return -1;
  std::string_view digits = tag.substr(prefix.size());
  int n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size() || n < 1 || n > 15) return -1;
  return n;
}

bool isCueBall(std::string_view tag) { return tag == "WhiteBall"; }

bool isWrongBall(int n, bool playersHaveTypes, bool shooterOwnsSolids) {
  if (!playersHaveTypes || n == 8 || n < 1 || n > 15) return false;
  return shooterOwnsSolids ? n > 8 : n < 8;
}

bool groupComplete(const FrameState& frame) {
  return frame.ownSolids ? frame.solidsPotted >= 7 : frame.stripesPotted >= 7;
}

PocketEntry applyPocketEntry(FrameState& frame, MatchFacts& match, std::string_view ballTag,
                             std::string_view triggerTag, bool alreadyPotted, bool isShooter) {
  if (alreadyPotted || !contains(triggerTag, "Pot")) return PocketEntry::Ignored;
  const bool cue = isCueBall(ballTag);
  const int n = ballNumber(ballTag);
  if (!cue && n < 0) return PocketEntry::Ignored;  // a tag we cannot read is not counted
  frame.ballTouchedBand += 1;
  if (cue) {
    frame.wasFault = true;
    frame.faultMessage = fault::pottedCueBall;
    return PocketEntry::CueBall;
  }
  if (n == 8)
    match.iLost = true;  // provisional: a legal 8 also sets iWon, which is judged first
  else if (n < 8)
    frame.noTypesPottedSolid = true;
  else
    frame.noTypesPottedStriped = true;

  if (isShooter) {
    if (!frame.playersHaveTypes) {
      if (n == 8)
        match.iLost = true;
      else
        frame.validPot = true;
    } else if (groupComplete(frame)) {
      if (n == 8) {
        if (!frame.callPocketBlack || isCalledPocket(frame, triggerTag))
          match.iWon = true;
        else
          match.iLost = true;
      }
    } else if (n == 8) {
      match.iLost = true;
    } else if ((n < 8) == frame.ownSolids) {
      if (!frame.callPocketAll || isCalledPocket(frame, triggerTag)) frame.validPot = true;
    }
  }
  if (n < 8)
    frame.solidsPotted += 1;
  else if (n > 8)
    frame.stripesPotted += 1;
  return PocketEntry::ObjectBall;
}

void applyContact(FrameState& frame, std::string_view ballTag, std::string_view otherTag, bool isShooter) {
  const bool cushion = otherTag == "bumper";
  if (frame.firstBallTouched && cushion) frame.ballTouchedBand += 1;
  if (cushion && ballNumber(ballTag) > 0) {
    auto& list = *frame.ballTouchBeforeStrike;
    if (std::find(list.begin(), list.end(), ballTag) == list.end()) list.emplace_back(ballTag);
  }
  const bool otherIsObjectBall = contains(otherTag, "Ball") && !isCueBall(otherTag);
  if (!isCueBall(ballTag) || !otherIsObjectBall || !isShooter || frame.firstBallTouched) return;
  frame.firstBallTouched = true;
  const int k = ballNumber(otherTag);
  if (k < 0 || !frame.playersHaveTypes) return;
  if (groupComplete(frame)) {
    if (k != 8) {
      frame.wasFault = true;
      frame.faultMessage = fault::failedToHit8Ball;
    }
  } else if (!frame.ownSolids) {
    if (k <= 8) {
      frame.wasFault = true;
      frame.faultMessage = fault::failedToHitStriped;
    }
  } else if (k >= 8) {
    frame.wasFault = true;
    frame.faultMessage = fault::failedToHitSolid;
  }
}

void checkShot(FrameState& frame, MatchFacts& match, RuleHost& host) {
  if (match.iWon || match.iLost) {
    // A legal 8 with a foul on the same shot (the cue ball followed it) loses.
    const bool won = match.iWon && !frame.wasFault && !host.cueBallOffTable();
    // The end-of-frame screen pays on iWon, so the provisional flags become the result.
    match.iWon = won;
    match.iLost = !won;
    host.hideAllControllers();
    host.playTableSound(3);
    host.showResultBanner(won);
    if (!match.offline) won ? host.raiseFrameWon() : host.raiseFrameLost();
    return;
  }
  if (!frame.ballsStruck && !frame.validPot && frame.ballTouchBeforeStrike->size() <= 3) {
    frame.wasFault = true;
    frame.faultMessage = fault::invalidStrike;
    frame.ballsStruck = true;
    if (!match.offline) host.raiseBreakPlayed();
    frame.ballTouchBeforeStrike->clear();
    host.respotCueBall(false);
  } else {
    frame.ballsStruck = true;
    if (!match.offline) host.raiseBreakPlayed();
    if (host.cueBallOffTable()) {
      // The drop is the foul that puts the ball back, whatever else the shot got wrong and
      // whatever cleared its message meanwhile.
      frame.wasFault = true;
      frame.faultMessage = fault::pottedCueBall;
    }
    checkBallsTypes(frame, match, host, frame.wasFault, true, false);
    if (!frame.firstBallTouched) {
      frame.wasFault = true;
      if (frame.faultMessage.empty()) frame.faultMessage = fault::cueBallDidntStrike;
    }
    if (frame.firstBallTouched && frame.ballTouchedBand == 0) {
      frame.wasFault = true;
      if (frame.faultMessage.empty()) frame.faultMessage = fault::noBandContact;
    }
    if (!frame.validPot) frame.wasFault = true;
    if (frame.wasFault && frame.faultMessage == fault::pottedCueBall) host.respotCueBall(true);
  }
  host.markOpponentBallsStopped();
  if (match.offline) return;  // offline the hand-over goes on in setTurnOffline
  if (!frame.wasFault) {
    host.startMyTurn(false);
  } else {
    if (!frame.faultMessage.empty()) host.playTableSound(2);
    host.startOpponentTurn();
  }
}

void checkBallsTypes(FrameState& frame, const MatchFacts& match, RuleHost& host, bool fault, bool wasServer,
                     bool setSolid) {
  if (!match.offline && !wasServer) {
    // The shooter judged the shot and names the groups. The watcher's replay may not have counted
    // the pot yet (a drop there waits for the shooter's next snapshot, which comes after this), and
    // waiting on it left both players on one group.
    if (!frame.playersHaveTypes) {
      frame.playersHaveTypes = true;
      host.showPottedBalls(setSolid);
    }
  } else if (!fault && !frame.playersHaveTypes && frame.noTypesPottedSolid != frame.noTypesPottedStriped) {
    frame.playersHaveTypes = true;
    const bool solids = frame.noTypesPottedSolid;
    if (match.offline) {
      const bool playerOne = frame.offlinePlayerTurn == 1;
      // Offline ownSolids describes the player at the table, who takes what they potted.
      frame.offlinePlayer1OwnSolid = playerOne ? solids : !solids;
      frame.ownSolids = solids;
      host.showPottedBalls(frame.offlinePlayer1OwnSolid);
    } else {
      host.showPottedBalls(solids);
      host.raiseGroups(!solids);
    }
  }
  frame.noTypesPottedSolid = frame.noTypesPottedStriped = false;
}

Vector3 respotPosition(bool centre, const std::vector<Vector3>& objectBalls) {
  Vector3 c = centre ? Vector3{0, -0.69f, -0.24f} : Vector3{-2.9f, -0.69f, -0.24f};
  // Each move restarts the scan, so the spot clears every ball, not just the last one seen.
  for (size_t i = 0; i < objectBalls.size();) {
    Vector2 d = objectBalls[i].xy() - c.xy();
    if (d.magnitude() < 0.38f) {
      c.x -= 0.1f;
      i = 0;
    } else {
      ++i;
    }
  }
  return c;
}

namespace {
// The capture circles' centres, as the standard table lays its pocket triggers out.
std::array<Vector2, 6> pocketCentres() {
  const physics::TableGeometry g;
  const float xMid = static_cast<float>(0.5 * (g.xMin + g.xMax));
  const float back = static_cast<float>(g.sidePocketSetBack);
  const float x0 = static_cast<float>(g.xMin), x1 = static_cast<float>(g.xMax);
  const float y0 = static_cast<float>(g.yMin), y1 = static_cast<float>(g.yMax);
  return {Vector2{x0, y1}, {xMid, y1 + back}, {x1, y1}, {x1, y0}, {xMid, y0 - back}, {x0, y0}};
}
constexpr float kPocketMargin = 0.02f;
float captureRadius() { return static_cast<float>(physics::TableGeometry{}.captureRadius); }
}  // namespace

bool overPocket(Vector3 p) {
  const float r = captureRadius() + kPocketMargin;
  for (Vector2 c : pocketCentres())
    if ((p.xy() - c).magnitude() < r) return true;
  return false;
}

Vector3 clearOfPockets(Vector3 p) {
  const float r = captureRadius() + 1.5f * kPocketMargin;  // past overPocket's reach, rounding and all
  for (Vector2 c : pocketCentres()) {
    Vector2 d = p.xy() - c;
    const float len = d.magnitude();
    if (len >= r) continue;
    // Straight away from the pocket, which is towards the cloth from anywhere a hand reaches.
    Vector2 out = len > 1e-6f ? d * (r / len) : Vector2{c.x < 0 ? r : -r, 0};
    p.x = c.x + out.x;
    p.y = c.y + out.y;
  }
  return p;
}

}  // namespace rl::rules
