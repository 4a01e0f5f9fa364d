#include "table/EightBallRules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "platform/physics/Table.h"
#include "state/StaticStrings.h"
#include "table/FrameState.h"

namespace rl::rules {

namespace {
bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }
bool isCalledPocket(const GameSession& gm, std::string_view triggerTag) {
  return triggerTag == "Pot" + std::to_string(frameOf(gm).calledPocketID);
}
bool online(const GameSession& gm) { return !gm.match.offlineMode; }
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

bool groupComplete(const GameSession& gm) {
  return frameOf(gm).ownSolids ? frameOf(gm).solidsPotted >= 7 : frameOf(gm).stripesPotted >= 7;
}

PocketEntry applyPocketEntry(GameSession& gm, std::string_view ballTag, std::string_view triggerTag, bool alreadyPotted,
                             bool isShooter) {
  if (alreadyPotted || !contains(triggerTag, "Pot")) return PocketEntry::Ignored;
  const bool cue = isCueBall(ballTag);
  const int n = ballNumber(ballTag);
  if (!cue && n < 0) return PocketEntry::Ignored;  // a tag we cannot read is not counted
  frameOf(gm).ballTouchedBand += 1;
  if (cue) {
    frameOf(gm).wasFault = true;
    frameOf(gm).faultMessage = StaticStrings::pottedCueBall;
    return PocketEntry::CueBall;
  }
  if (n == 8)
    gm.match.iLost = true;  // provisional: a legal 8 also sets iWon, which is judged first
  else if (n < 8)
    frameOf(gm).noTypesPottedSolid = true;
  else
    frameOf(gm).noTypesPottedStriped = true;

  if (isShooter) {
    if (!frameOf(gm).playersHaveTypes) {
      if (n == 8)
        gm.match.iLost = true;
      else
        frameOf(gm).validPot = true;
    } else if (groupComplete(gm)) {
      if (n == 8) {
        if (!frameOf(gm).callPocketBlack || isCalledPocket(gm, triggerTag))
          gm.match.iWon = true;
        else
          gm.match.iLost = true;
      }
    } else if (n == 8) {
      gm.match.iLost = true;
    } else if ((n < 8) == frameOf(gm).ownSolids) {
      if (!frameOf(gm).callPocketAll || isCalledPocket(gm, triggerTag)) frameOf(gm).validPot = true;
    }
  }
  if (n < 8)
    frameOf(gm).solidsPotted += 1;
  else if (n > 8)
    frameOf(gm).stripesPotted += 1;
  return PocketEntry::ObjectBall;
}

void applyContact(GameSession& gm, std::string_view ballTag, std::string_view otherTag, bool isShooter) {
  const bool cushion = otherTag == "bumper";
  if (frameOf(gm).firstBallTouched && cushion) frameOf(gm).ballTouchedBand += 1;
  if (cushion && ballNumber(ballTag) > 0) {
    auto& list = *frameOf(gm).ballTouchBeforeStrike;
    if (std::find(list.begin(), list.end(), ballTag) == list.end()) list.emplace_back(ballTag);
  }
  const bool otherIsObjectBall = contains(otherTag, "Ball") && !isCueBall(otherTag);
  if (!isCueBall(ballTag) || !otherIsObjectBall || !isShooter || frameOf(gm).firstBallTouched) return;
  frameOf(gm).firstBallTouched = true;
  const int k = ballNumber(otherTag);
  if (k < 0 || !frameOf(gm).playersHaveTypes) return;
  if (groupComplete(gm)) {
    if (k != 8) {
      frameOf(gm).wasFault = true;
      frameOf(gm).faultMessage = StaticStrings::failedToHit8Ball;
    }
  } else if (!frameOf(gm).ownSolids) {
    if (k <= 8) {
      frameOf(gm).wasFault = true;
      frameOf(gm).faultMessage = StaticStrings::failedToHitStriped;
    }
  } else if (k >= 8) {
    frameOf(gm).wasFault = true;
    frameOf(gm).faultMessage = StaticStrings::failedToHitSolid;
  }
}

void checkShot(GameSession& gm, RuleHost& host) {
  if (gm.match.iWon || gm.match.iLost) {
    // A legal 8 with a foul on the same shot (the cue ball followed it) loses.
    const bool won = gm.match.iWon && !frameOf(gm).wasFault && !host.cueBallOffTable();
    // The end-of-frame screen pays on iWon, so the provisional flags become the result.
    gm.match.iWon = won;
    gm.match.iLost = !won;
    host.hideAllControllers();
    host.playTableSound(3);
    host.showResultBanner(won);
    if (online(gm)) won ? host.raiseFrameWon() : host.raiseFrameLost();
    return;
  }
  if (!frameOf(gm).ballsStruck && !frameOf(gm).validPot && frameOf(gm).ballTouchBeforeStrike->size() <= 3) {
    frameOf(gm).wasFault = true;
    frameOf(gm).faultMessage = StaticStrings::invalidStrike;
    frameOf(gm).ballsStruck = true;
    if (online(gm)) host.raiseBreakPlayed();
    frameOf(gm).ballTouchBeforeStrike->clear();
    host.respotCueBall(false);
  } else {
    frameOf(gm).ballsStruck = true;
    if (online(gm)) host.raiseBreakPlayed();
    if (host.cueBallOffTable()) {
      // The drop is the foul that puts the ball back, whatever else the shot got wrong and
      // whatever cleared its message meanwhile.
      frameOf(gm).wasFault = true;
      frameOf(gm).faultMessage = StaticStrings::pottedCueBall;
    }
    checkBallsTypes(gm, host, frameOf(gm).wasFault, true, false);
    if (!frameOf(gm).firstBallTouched) {
      frameOf(gm).wasFault = true;
      if (frameOf(gm).faultMessage.empty()) frameOf(gm).faultMessage = StaticStrings::faultCueBallDidntStrike;
    }
    if (frameOf(gm).firstBallTouched && frameOf(gm).ballTouchedBand == 0) {
      frameOf(gm).wasFault = true;
      if (frameOf(gm).faultMessage.empty()) frameOf(gm).faultMessage = StaticStrings::invalidShotNoBandContact;
    }
    if (!frameOf(gm).validPot) frameOf(gm).wasFault = true;
    if (frameOf(gm).wasFault && frameOf(gm).faultMessage == StaticStrings::pottedCueBall) host.respotCueBall(true);
  }
  host.markOpponentBallsStopped();
  if (!online(gm)) return;  // offline the hand-over goes on in setTurnOffline
  if (!frameOf(gm).wasFault) {
    host.startMyTurn(false);
  } else {
    if (!frameOf(gm).faultMessage.empty()) host.playTableSound(2);
    host.startOpponentTurn();
  }
}

void checkBallsTypes(GameSession& gm, RuleHost& host, bool fault, bool wasServer, bool setSolid) {
  if (online(gm) && !wasServer) {
    // The shooter judged the shot and names the groups. The watcher's replay may not have counted
    // the pot yet (a drop there waits for the shooter's next snapshot, which comes after this), and
    // waiting on it left both players on one group.
    if (!frameOf(gm).playersHaveTypes) {
      frameOf(gm).playersHaveTypes = true;
      host.showPottedBalls(setSolid);
    }
  } else if (!fault && !frameOf(gm).playersHaveTypes &&
             frameOf(gm).noTypesPottedSolid != frameOf(gm).noTypesPottedStriped) {
    frameOf(gm).playersHaveTypes = true;
    const bool solids = frameOf(gm).noTypesPottedSolid;
    if (gm.match.offlineMode) {
      const bool playerOne = frameOf(gm).offlinePlayerTurn == 1;
      // Offline ownSolids describes the player at the table, who takes what they potted.
      frameOf(gm).offlinePlayer1OwnSolid = playerOne ? solids : !solids;
      frameOf(gm).ownSolids = solids;
      host.showPottedBalls(frameOf(gm).offlinePlayer1OwnSolid);
    } else {
      host.showPottedBalls(solids);
      host.raiseGroups(!solids);
    }
  }
  frameOf(gm).noTypesPottedSolid = frameOf(gm).noTypesPottedStriped = false;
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
