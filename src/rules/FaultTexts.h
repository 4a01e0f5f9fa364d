#pragma once
// The fault texts the rules give a shot. They are shown on both devices and travel to the peer in
// the fault event, so they are part of what the other device reads.

#include <string>

namespace rl::rules::fault {

inline const std::string cueBallDidntStrike = "Cue ball didn't strike another ball";
inline const std::string failedToHitStriped = "You failed to hit striped ball";
inline const std::string failedToHitSolid = "You failed to hit solid ball";
inline const std::string failedToHit8Ball = "You failed to hit 8 ball";
inline const std::string pottedCueBall = "You poted cue ball";
inline const std::string invalidStrike = "Invalid Strike";
inline const std::string noBandContact = "No balls hit the ray after first contact";

}  // namespace rl::rules::fault
