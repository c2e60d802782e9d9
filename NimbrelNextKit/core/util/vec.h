// Small single-precision vectors shared by the simulation, networking and rendering code.
// Every operator works component by component in the order x, y, z, so results are the same
// bits on every build (the project compiles with -ffp-contract=off).
#pragma once

#include <cmath>

namespace nimbrel {

struct Vec2f {
  float x = 0.0f;
  float y = 0.0f;

  friend bool operator==(const Vec2f&, const Vec2f&) = default;
};

struct Vec3f {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  Vec3f& operator+=(const Vec3f& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  Vec3f& operator-=(const Vec3f& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  friend bool operator==(const Vec3f&, const Vec3f&) = default;
};

inline Vec3f operator+(Vec3f a, const Vec3f& b) {
  return a += b;
}
inline Vec3f operator-(Vec3f a, const Vec3f& b) {
  return a -= b;
}
inline Vec3f operator*(const Vec3f& a, float s) {
  return {a.x * s, a.y * s, a.z * s};
}
inline Vec3f operator*(float s, const Vec3f& a) {
  return {s * a.x, s * a.y, s * a.z};
}
inline Vec3f operator/(const Vec3f& a, float s) {
  return {a.x / s, a.y / s, a.z / s};
}
inline Vec3f operator-(const Vec3f& a) {
  return {-a.x, -a.y, -a.z};
}

inline float dot(const Vec3f& a, const Vec3f& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3f cross(const Vec3f& a, const Vec3f& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Euclidean length as sqrt(x*x + y*y + z*z), summed in that order.
inline float length(const Vec3f& a) {
  return std::sqrt(dot(a, a));
}

}  // namespace nimbrel
