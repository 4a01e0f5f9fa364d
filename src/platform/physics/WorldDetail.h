#pragma once
// Constants and helpers shared by the files that implement World.

#include <cmath>
#include <cstddef>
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

// A sum whose rounding depends neither on the order of the terms nor on a common sign: the
// same terms in any order give the same bits, and the negated terms the negated sum (a
// mirrored table ends mirrored). Terms go in from the smallest magnitude up, each run of equal
// magnitudes as one multiple. Reorders v; insertion sort, as there are a handful of terms and
// a NaN must not upset the sort.
inline double orderFreeSum(double* v, std::size_t n) {
  for (std::size_t i = 1; i < n; ++i) {
    double x = v[i];
    std::size_t j = i;
    for (; j > 0 && std::fabs(v[j - 1]) > std::fabs(x); --j) v[j] = v[j - 1];
    v[j] = x;
  }
  double sum = 0;
  for (std::size_t i = 0; i < n;) {
    const double m = std::fabs(v[i]);
    int count = 0;
    std::size_t j = i;
    for (; j < n && std::fabs(v[j]) == m; ++j) count += v[j] > 0 ? 1 : v[j] < 0 ? -1 : 0;
    if (count != 0) sum += count * m;
    if (j == i) sum += v[j++];  // a NaN spoils the sum, as it would in any order
    i = j;
  }
  return sum;
}

// A bound on how far a body can move along one axis in time h.
inline double reach(double v, double a, double h) { return std::fabs(v) * h + 0.5 * std::fabs(a) * h * h; }

inline bool frozen(unsigned c, Constraint f) { return (c & f) != 0; }

}  // namespace rl::physics::detail
