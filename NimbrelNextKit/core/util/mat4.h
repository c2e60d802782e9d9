// A single-precision 4x4 matrix stored column by column, for rigid transforms of the
// simulation (rotation and translation of column vectors). Products are written out term by
// term in a fixed order so the same inputs give the same bits on every build.
#pragma once

#include <array>
#include <cmath>

#include "core/util/vec.h"

namespace nimbrel {

struct Vec4f {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  friend bool operator==(const Vec4f&, const Vec4f&) = default;
};

struct Mat4f {
  // columns[c] is column c; columns[3] holds the translation of a rigid transform.
  std::array<Vec4f, 4> columns{Vec4f{1, 0, 0, 0}, Vec4f{0, 1, 0, 0}, Vec4f{0, 0, 1, 0}, Vec4f{0, 0, 0, 1}};

  static Mat4f identity() { return {}; }
  static Mat4f translation(const Vec3f& t) {
    Mat4f m;
    m.columns[3] = {t.x, t.y, t.z, 1.0f};
    return m;
  }
  // Right-handed rotations about the axes, for column vectors.
  static Mat4f rotationX(float a) {
    const float c = std::cos(a), s = std::sin(a);
    Mat4f m;
    m.columns[1] = {0, c, s, 0};
    m.columns[2] = {0, -s, c, 0};
    return m;
  }
  static Mat4f rotationY(float a) {
    const float c = std::cos(a), s = std::sin(a);
    Mat4f m;
    m.columns[0] = {c, 0, -s, 0};
    m.columns[2] = {s, 0, c, 0};
    return m;
  }
  static Mat4f rotationZ(float a) {
    const float c = std::cos(a), s = std::sin(a);
    Mat4f m;
    m.columns[0] = {c, s, 0, 0};
    m.columns[1] = {-s, c, 0, 0};
    return m;
  }

  // Element in row r of column c.
  float at(int r, int c) const {
    const Vec4f& col = columns[static_cast<std::size_t>(c)];
    return r == 0 ? col.x : r == 1 ? col.y : r == 2 ? col.z : col.w;
  }

  // this · v: the columns weighted by v's components, summed in column order.
  Vec4f operator*(const Vec4f& v) const {
    const Vec4f& a = columns[0];
    const Vec4f& b = columns[1];
    const Vec4f& c = columns[2];
    const Vec4f& d = columns[3];
    return {a.x * v.x + b.x * v.y + c.x * v.z + d.x * v.w, a.y * v.x + b.y * v.y + c.y * v.z + d.y * v.w,
            a.z * v.x + b.z * v.y + c.z * v.z + d.z * v.w, a.w * v.x + b.w * v.y + c.w * v.z + d.w * v.w};
  }
  Mat4f operator*(const Mat4f& o) const {
    Mat4f r;
    for (std::size_t i = 0; i < 4; ++i) r.columns[i] = *this * o.columns[i];
    return r;
  }
  // Transforms a point (w = 1).
  Vec3f transformPoint(const Vec3f& p) const {
    const Vec4f q = *this * Vec4f{p.x, p.y, p.z, 1.0f};
    return {q.x, q.y, q.z};
  }

  friend bool operator==(const Mat4f&, const Mat4f&) = default;
};

}  // namespace nimbrel
