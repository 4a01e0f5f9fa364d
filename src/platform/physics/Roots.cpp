#include "platform/physics/Roots.h"

namespace rl::physics {
namespace {

constexpr int kMaxDeg = 4;

double eval(const double* c, int deg, double t) {
  double r = c[deg];
  for (int i = deg - 1; i >= 0; --i) r = r * t + c[i];
  return r;
}

int trimmedDegree(const double* c, int deg) {
  while (deg > 0 && c[deg] == 0.0) --deg;
  return deg;
}

// Root of a monotone piece with a sign change, found by bisection (deterministic, robust).
double bisect(const double* c, int deg, double lo, double hi, double flo) {
  for (int i = 0; i < 64 && hi - lo > 1e-15; ++i) {
    double mid = 0.5 * (lo + hi);
    double fm = eval(c, deg, mid);
    if ((fm > 0) == (flo > 0)) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// Sorted roots of the polynomial inside (lo, hi); at most deg of them.
int rootsIn(const double* c, int deg, double lo, double hi, double* out) {
  deg = trimmedDegree(c, deg);
  if (deg == 0) return 0;
  if (deg == 1) {
    double r = -c[0] / c[1];
    if (r > lo && r < hi) {
      out[0] = r;
      return 1;
    }
    return 0;
  }
  // Critical points split the interval into monotone pieces.
  double d[kMaxDeg] = {};
  for (int i = 1; i <= deg; ++i) d[i - 1] = c[i] * i;
  double crit[kMaxDeg] = {};
  int nc = rootsIn(d, deg - 1, lo, hi, crit);
  int n = 0;
  double a = lo, fa = eval(c, deg, lo);
  for (int i = 0; i <= nc; ++i) {
    double b = i < nc ? crit[i] : hi;
    double fb = eval(c, deg, b);
    if ((fa > 0) != (fb > 0) && fa != 0) out[n++] = bisect(c, deg, a, b, fa);
    a = b;
    fa = fb;
  }
  return n;
}

}  // namespace

double firstClosing(const double* c, int deg, double horizon) {
  deg = trimmedDegree(c, deg);
  if (deg == 0) return -1.0;
  double crit[kMaxDeg] = {};
  int nc = 0;
  if (deg >= 2) {
    double d[kMaxDeg] = {};
    for (int i = 1; i <= deg; ++i) d[i - 1] = c[i] * i;
    nc = rootsIn(d, deg - 1, 0.0, horizon, crit);
  }
  // A decrease smaller than this is rounding, not an approach (touching balls sliding past).
  constexpr double tol = 1e-14;
  double a = 0.0, fa = eval(c, deg, 0.0);
  for (int i = 0; i <= nc; ++i) {
    double b = i < nc ? crit[i] : horizon;
    double fb = eval(c, deg, b);
    if (fb < fa - tol) {
      if (fa <= 0) return a;
      if (fb <= 0) return bisect(c, deg, a, b, fa);
    }
    a = b;
    fa = fb;
  }
  return -1.0;
}

}  // namespace rl::physics
