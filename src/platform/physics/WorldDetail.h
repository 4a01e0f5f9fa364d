#pragma once
// Constants and helpers shared by the files that implement World.

#include <cmath>
#include <limits>

#include "platform/physics/World.h"

namespace rl::physics::detail {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Below these a slip or a speed is numerical dust: the state is taken as ended.
constexpr double kEpsSpeed = 1e-9;
// Contacts closer than this at the end of a tick persist (no new collision-begin).
constexpr double kTouchSlack = 1e-5;
// Below this approach speed a ball in the rail rests on what is ahead instead of bouncing.
constexpr double kRailResting = 0.05;
// Balls closer than this are touching: a rack that came through float positions meets as one
// contact, just as the exact one does, instead of as a string of separate impacts.
constexpr double kContactTolerance = 1e-5;
// Impacts this close in time are one event.
constexpr double kSimultaneous = 1e-12;

inline double sq(double x) { return x * x; }

// A bound on how far a body can move along one axis in time h.
inline double reach(double v, double a, double h) { return std::fabs(v) * h + 0.5 * std::fabs(a) * h * h; }

inline bool frozen(unsigned c, Constraint f) { return (c & f) != 0; }

}  // namespace rl::physics::detail
