#pragma once
// The table keeps the running frame in the game session, so that a frame's state survives the
// scene loads between its setup and its end, as the result screen and the room expect.

#include "rules/FrameState.h"
#include "state/GameSession.h"

namespace rl {

inline FrameState& frameOf(const GameSession& s) { return s.services.slot<FrameState>(); }

// Back to the state before any frame; player, opponent, cue, coins, room ownership, table,
// stake, result flags and the called pocket stay.
void resetAllData(GameSession& s);

}  // namespace rl
