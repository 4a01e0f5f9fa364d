/*
 * Plain float arithmetic for 2D and 3D vectors, rotations and colours. Operators return new
 * values, except the compound assignments, which change the left operand. Quaternions build on
 * Vector3: angleAxis turns an axis and an angle into a rotation, the quaternion product chains
 * rotations, and the product with a vector applies one. Normalizing guards against near-zero
 * lengths, while division and interpolation check nothing.
 */
#pragma once
// Small value types shared by the engine layer, the physics layer and the game.
// Floats, as the scene and the wire use; the physics engine works in double inside.

#include <cmath>

namespace rl {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

struct Vector2 {
  float x = 0, y = 0;
  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
  constexpr Vector2 operator-() const { return {-x, -y}; }
  Vector2& operator+=(Vector2 o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  Vector2& operator-=(Vector2 o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  // Exact comparison by component, with no tolerance: results that differ by rounding are unequal,
  // and a NaN component makes a value unequal even to itself.
  constexpr bool operator==(const Vector2&) const = default;
  float magnitude() const { return std::sqrt(x * x + y * y); }
  constexpr float sqrMagnitude() const { return x * x + y * y; }
  // A length of 1e-9 or less gives the zero vector instead of a division by almost nothing, so the
  // result is not always of unit length.
  Vector2 normalized() const {
    float m = magnitude();
    return m > 1e-9f ? *this / m : Vector2{};
  }
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  constexpr Vector3 operator-() const { return {-x, -y, -z}; }
  Vector3& operator+=(Vector3 o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  Vector3& operator-=(Vector3 o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  Vector3& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  constexpr bool operator==(const Vector3&) const = default;
  constexpr Vector2 xy() const { return {x, y}; }
  float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
  Vector3 normalized() const {
    float m = magnitude();
    return m > 1e-9f ? *this / m : Vector3{};
  }
  static constexpr float dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Order matters: swapping a and b flips the sign. x cross y gives +z.
  static constexpr Vector3 cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
  // t is not clamped, so values outside 0 to 1 extrapolate along the line.
  static constexpr Vector3 lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
  static constexpr Vector3 scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
};
constexpr Vector3 operator*(float s, Vector3 v) { return v * s; }

// Unit quaternion; rotation angles in degrees where a name says Euler, as the scene uses.
struct Quaternion {
  // The defaults are the identity rotation, not four zeros.
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  constexpr bool operator==(const Quaternion&) const = default;

  static constexpr Quaternion identity() { return {}; }
  // The axis may have any length but must not be near zero, or the result is not a unit
  // quaternion. 90 degrees about z gives h = 45 degrees and (0, 0, 0.7071, 0.7071).
  static Quaternion angleAxis(float degrees, Vector3 axis) {
    Vector3 a = axis.normalized();
    float h = degrees * kDeg2Rad * 0.5f, s = std::sin(h);
    return {a.x * s, a.y * s, a.z * s, std::cos(h)};
  }
  // Rotation about z, then x, then y (the engine convention for Euler angles), in degrees.
  static Quaternion euler(float ex, float ey, float ez) {
    // The rightmost factor acts first, so reordering these changes the resulting orientation.
    return angleAxis(ey, {0, 1, 0}) * angleAxis(ex, {1, 0, 0}) * angleAxis(ez, {0, 0, 1});
  }
  static Quaternion eulerZ(float degrees) { return angleAxis(degrees, {0, 0, 1}); }

  constexpr Quaternion operator*(Quaternion b) const {
    return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y - x * b.z + y * b.w + z * b.x,
            w * b.z + x * b.y - y * b.x + z * b.w, w * b.w - x * b.x - y * b.y - z * b.z};
  }
  // Rotates v without building a matrix; this needs a unit quaternion. For 90 degrees about z and
  // v = (1, 0, 0), t is (0, 1.414, 0), t * w is (0, 1, 0) and the last cross product is (-1, 0,
  // 0), which sums to (0, 1, 0).
  Vector3 operator*(Vector3 v) const {
    Vector3 q{x, y, z};
    Vector3 t = Vector3::cross(q, v) * 2.0f;
    return v + t * w + Vector3::cross(q, t);
  }
  // The conjugate, which undoes the rotation only while the length is 1.
  constexpr Quaternion inverse() const { return {-x, -y, -z, w}; }
  Quaternion normalized() const {
    float m = std::sqrt(x * x + y * y + z * z + w * w);
    // A degenerate quaternion becomes the identity, so callers still get a valid rotation.
    return m > 1e-12f ? Quaternion{x / m, y / m, z / m, w / m} : Quaternion{};
  }
  // The rotation about z in degrees, in [0, 360), for rotations that are about z only
  // or whose z part is what the caller reads (the table works in the x-y plane).
  float eulerZ() const {
    float siny = 2.0f * (w * z + x * y);
    float cosy = 1.0f - 2.0f * (y * y + z * z);
    // atan2 answers in -180 to 180: a 270 degree turn gives siny -1 and cosy 0, hence -90, which
    // the next line lifts to 270.
    float deg = std::atan2(siny, cosy) * kRad2Deg;
    if (deg < 0) deg += 360.0f;
    // A tiny negative angle plus 360 rounds to exactly 360 in float; this brings it back to 0 and
    // keeps the range half open.
    if (deg >= 360.0f) deg -= 360.0f;
    return deg;
  }
};

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
  constexpr bool operator==(const Color&) const = default;
  // Multiplies alpha too, so tinting with a half-transparent colour halves the opacity.
  constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  // Maps 0 to 255 onto 0 to 1 without clamping.
  static constexpr Color rgb255(int r, int g, int b, int a = 255) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
  }
  static constexpr Color lerp(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
  }
};

}  // namespace rl
