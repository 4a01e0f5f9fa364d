/*
 * Supplies the small value type that the physics code uses for points, directions, velocities and
 * spins. Operators work by component and return new values, while dot, cross and xy carry the
 * geometry, with xy dropping height for work in the table plane.
 */
#pragma once
// Double-precision vector of the physics layer. The scene and the wire use rl::Vector3 (float);
// conversions are explicit at the boundary so that no float rounding sneaks into the simulation.

#include <cmath>

#include "platform/math/Vector.h"

namespace rl::physics {

struct Vec3 {
  double x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  // z defaults to 0, so two numbers make a vector in the plane.
  constexpr Vec3(double x_, double y_, double z_ = 0) : x(x_), y(y_), z(z_) {}
  constexpr explicit Vec3(rl::Vector3 v) : x(v.x), y(v.y), z(v.z) {}
  constexpr rl::Vector3 toFloat() const {
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  }
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(double s) const { return {x / s, y / s, z / s}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3& operator+=(Vec3 o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  constexpr Vec3& operator-=(Vec3 o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  // Exact comparison with no tolerance; the repeated sphere cast relies on it to recognise an
  // identical request.
  constexpr bool operator==(const Vec3&) const = default;
  double length() const { return std::sqrt(x * x + y * y + z * z); }
  constexpr double lengthSq() const { return x * x + y * y + z * z; }
  Vec3 normalized() const {
    double m = length();
    // A zero vector comes back as zero instead of dividing by zero, and callers test for that.
    return m > 0 ? *this / m : Vec3{};
  }
  constexpr Vec3 xy() const { return {x, y, 0}; }
};
constexpr Vec3 operator*(double s, Vec3 v) { return v * s; }
constexpr double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed: x cross y gives z.
constexpr Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

}  // namespace rl::physics
