#pragma once
// Earliest-contact search on polynomial gap functions. A gap g(t) is positive while two
// shapes are apart and reaches zero when they touch; positions are quadratic in t inside a
// motion interval, so a squared centre distance gives a quartic and a plane distance a quadratic.

namespace rl::physics {

// The earliest t in [0, horizon] at which the polynomial gap c[0] + c[1] t + ... + c[deg] t^deg
// (deg <= 4) is at or below zero while decreasing: the first moment of approach in contact.
// Returns a time at which the gap is still >= 0 where it can, or a negative value when the
// gap never closes inside the horizon. Bisection on monotone pieces: exact to ~1e-14 s, no
// dependence on the size of the coefficients.
double firstClosing(const double* c, int deg, double horizon);

}  // namespace rl::physics
