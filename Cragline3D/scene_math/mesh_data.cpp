/*
 * Builds basic solids as indexed triangles and derives bounds, normals and tangent frames from
 * them. Each builder takes the current vertex count as its base, pushes placed vertices and adds
 * indices offset by that base, so several shapes can share one mesh. Grids that wrap around repeat
 * their first column so that u can reach 1 at the seam. Builders leave tangents unset;
 * computeTangents reads normals, coordinates and indices, so it must run last.
 */
#include "scene_math/mesh_data.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cragline {

using nimbrel::Vec3f;

namespace {

constexpr float kPi = 3.14159265f;

// A vector too short to have a direction becomes +y, which avoids dividing by zero for a vertex
// that no triangle uses.
Vec3f normalized(const Vec3f& v) {
  const float len = nimbrel::length(v);
  return len > 1e-20f ? v / len : Vec3f{0.0f, 1.0f, 0.0f};
}

// Trigonometry of float angles at the poles leaves residues like 4e-8 where 0 is meant;
// snapping them keeps the pole vertices coincident and the first ring's triangles well formed.
float snap(float x) {
  return std::fabs(x) < 1e-6f ? 0.0f : x;
}

Vec3f mul(const Vec3f& a, const Vec3f& b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z};
}
Vec3f div(const Vec3f& a, const Vec3f& b) {
  return {a.x / b.x, a.y / b.y, a.z / b.z};
}

// Appends a vertex placed by `at`; normals follow the inverse-transpose of the scale.
void push(MeshData& mesh, const MeshPlacement& at, const Vec3f& p, const Vec3f& n, float u, float v) {
  MeshVertex vx;
  vx.position = rotate(at.rotation, mul(p, at.scale)) + at.translation;
  // Dividing by the scale keeps the normal perpendicular when the axes are stretched unevenly:
  // with scale (1, 2, 1), (1, 1, 0) turns into (1, 0.5, 0) before normalising. No scale component
  // may be zero.
  vx.normal = normalized(rotate(at.rotation, div(n, at.scale)));
  vx.u = u;
  vx.v = v;
  mesh.vertices.push_back(vx);
}

// Indices of a (cols + 1) x (rows + 1) vertex grid starting at `base`, wound counter-clockwise
// when seen from the side the normals point to (u to the right, v upwards).
void gridIndices(MeshData& mesh, std::uint32_t base, int cols, int rows, bool flip) {
  const auto stride = static_cast<std::uint32_t>(cols + 1);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      // With base 0 and cols 4 the stride is 5, so the first cell has corners 0, 1, 5 and 6 and
      // gives triangles 0-1-6 and 0-6-5.
      const std::uint32_t i0 = base + static_cast<std::uint32_t>(r) * stride + static_cast<std::uint32_t>(c);
      const std::uint32_t i1 = i0 + 1, i2 = i0 + stride, i3 = i2 + 1;
      if (!flip) {
        mesh.indices.insert(mesh.indices.end(), {i0, i1, i3, i0, i3, i2});
      } else {
        mesh.indices.insert(mesh.indices.end(), {i0, i3, i1, i0, i2, i3});
      }
    }
  }
}

}  // namespace

Vec3f MeshData::boundsMin() const {
  Vec3f m{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
          std::numeric_limits<float>::max()};
  for (const MeshVertex& v : vertices) {
    m = {std::min(m.x, v.position.x), std::min(m.y, v.position.y), std::min(m.z, v.position.z)};
  }
  return vertices.empty() ? Vec3f{} : m;
}

Vec3f MeshData::boundsMax() const {
  // lowest() is the most negative float; min() would be a tiny positive number and would win over
  // a mesh lying wholly below zero.
  Vec3f m{std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
          std::numeric_limits<float>::lowest()};
  for (const MeshVertex& v : vertices) {
    m = {std::max(m.x, v.position.x), std::max(m.y, v.position.y), std::max(m.z, v.position.z)};
  }
  return vertices.empty() ? Vec3f{} : m;
}

void MeshData::computeNormals() {
  for (MeshVertex& v : vertices) v.normal = {};
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    MeshVertex &a = vertices[indices[t]], &b = vertices[indices[t + 1]], &c = vertices[indices[t + 2]];
    // The cross product is left unnormalised because its length, twice the triangle's area, is the
    // weight. Only vertices shared by index are averaged, so duplicated seam vertices keep
    // separate normals.
    const Vec3f n = nimbrel::cross(b.position - a.position, c.position - a.position);
    a.normal += n;
    b.normal += n;
    c.normal += n;
  }
  for (MeshVertex& v : vertices) v.normal = normalized(v.normal);
}

void MeshData::computeTangents() {
  std::vector<Vec3f> tan(vertices.size()), bin(vertices.size());
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    const std::uint32_t ia = indices[t], ib = indices[t + 1], ic = indices[t + 2];
    const MeshVertex &a = vertices[ia], &b = vertices[ib], &c = vertices[ic];
    const Vec3f e1 = b.position - a.position, e2 = c.position - a.position;
    const float du1 = b.u - a.u, dv1 = b.v - a.v, du2 = c.u - a.u, dv2 = c.v - a.v;
    // This is twice the triangle's signed area in texture space. With coordinates (0, 0), (1, 0)
    // and (0, 1) it is 1, and sdir and tdir come out as the edges e1 and e2. Near zero the
    // triangle gives no usable direction and is skipped.
    const float det = du1 * dv2 - du2 * dv1;
    if (std::fabs(det) < 1e-12f) continue;
    const float r = 1.0f / det;
    const Vec3f sdir = (e1 * dv2 - e2 * dv1) * r;
    const Vec3f tdir = (e2 * du1 - e1 * du2) * r;
    for (std::uint32_t i : {ia, ib, ic}) {
      tan[i] += sdir;
      bin[i] += tdir;
    }
  }
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const Vec3f n = vertices[i].normal;
    // Gram-Schmidt against the normal; a degenerate frame falls back to any perpendicular.
    Vec3f t = tan[i] - n * nimbrel::dot(n, tan[i]);
    if (nimbrel::length(t) < 1e-8f) {
      // Choosing x or y by the size of n.x keeps the axis well away from a unit normal, so the
      // cross product cannot vanish.
      t = std::fabs(n.x) < 0.9f ? nimbrel::cross(Vec3f{1, 0, 0}, n) : nimbrel::cross(Vec3f{0, 1, 0}, n);
    }
    t = normalized(t);
    Vec3f b = nimbrel::cross(n, t);
    // Where the texture is mirrored, v grows against n x t, so the binormal is turned to follow
    // it.
    if (nimbrel::dot(b, bin[i]) < 0.0f) b = -b;
    vertices[i].tangent = t;
    vertices[i].binormal = b;
  }
}

// The axis must have unit length, or the result is not a unit quaternion and rotate would give a
// distorted vector.
Quatf axisAngle(const Vec3f& axis, float angle) {
  const float s = std::sin(angle * 0.5f);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

// Rotating by the product applies b first and then a, which is why eulerXYZ puts the x turn
// innermost.
Quatf multiply(const Quatf& a, const Quatf& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Quatf eulerXYZ(float x, float y, float z) {
  return multiply(axisAngle({0, 0, 1}, z), multiply(axisAngle({0, 1, 0}, y), axisAngle({1, 0, 0}, x)));
}

// The outer loop goes around the tube and the inner one around the ring. A 16 by 6 torus gets 17 x
// 7 = 119 vertices and 16 x 6 x 2 = 192 triangles.
void appendTorus(MeshData& mesh, float ringRadius, float pipeRadius, int ringSegments, int pipeSegments,
                 const MeshPlacement& at) {
  ringSegments = std::max(ringSegments, 3);
  pipeSegments = std::max(pipeSegments, 3);
  const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
  for (int p = 0; p <= pipeSegments; ++p) {
    const float phi = 2.0f * kPi * static_cast<float>(p) / static_cast<float>(pipeSegments);
    for (int r = 0; r <= ringSegments; ++r) {
      const float theta = 2.0f * kPi * static_cast<float>(r) / static_cast<float>(ringSegments);
      // The negative sine runs the ring from +x towards -z, so that this direction crossed with
      // the tube's upward one points outwards, as the winding in gridIndices expects.
      const Vec3f radial{std::cos(theta), 0.0f, -std::sin(theta)};
      const Vec3f n = radial * std::cos(phi) + Vec3f{0.0f, std::sin(phi), 0.0f};
      push(mesh, at, radial * ringRadius + n * pipeRadius, n, static_cast<float>(r) / ringSegments,
           static_cast<float>(p) / pipeSegments);
    }
  }
  gridIndices(mesh, base, ringSegments, pipeSegments, false);
}

// The wall and the caps have separate vertices so that the rims stay sharp. With 8 segments that
// is 18 for the wall and 10 for each cap, 38 in all.
void appendCylinder(MeshData& mesh, float radius, float height, int segments, const MeshPlacement& at) {
  segments = std::max(segments, 3);
  const float h = height * 0.5f;
  auto base = static_cast<std::uint32_t>(mesh.vertices.size());
  for (int row = 0; row <= 1; ++row) {
    for (int s = 0; s <= segments; ++s) {
      const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
      const Vec3f n{std::sin(a), 0.0f, std::cos(a)};
      push(mesh, at, n * radius + Vec3f{0.0f, row ? h : -h, 0.0f}, n, static_cast<float>(s) / segments,
           static_cast<float>(row));
    }
  }
  gridIndices(mesh, base, segments, 1, false);
  for (int cap = 0; cap <= 1; ++cap) {
    const float y = cap ? h : -h;
    const Vec3f n{0.0f, cap ? 1.0f : -1.0f, 0.0f};
    base = static_cast<std::uint32_t>(mesh.vertices.size());
    push(mesh, at, {0.0f, y, 0.0f}, n, 0.5f, 0.5f);
    for (int s = 0; s <= segments; ++s) {
      const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
      push(mesh, at, {std::sin(a) * radius, y, std::cos(a) * radius}, n, 0.5f + 0.5f * std::sin(a),
           0.5f + 0.5f * std::cos(a));
    }
    for (int s = 0; s < segments; ++s) {
      const std::uint32_t a = base + 1 + static_cast<std::uint32_t>(s), b = a + 1;
      if (cap) {
        mesh.indices.insert(mesh.indices.end(), {base, a, b});
      } else {
        mesh.indices.insert(mesh.indices.end(), {base, b, a});
      }
    }
  }
}

void appendCapsule(MeshData& mesh, float radius, float length, int segments, const MeshPlacement& at) {
  segments = std::max(segments, 4);
  const int half = std::max(segments / 4, 2);  // latitude rows per hemisphere
  const float h = length * 0.5f;
  const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
  const int rows = 2 * half + 1;
  for (int r = 0; r <= rows; ++r) {
    // Rows 0..half are the lower dome, half+1..rows the upper one.
    const bool upper = r > half;
    // The equator is used twice, once per dome, and the wall is the strip between. With segments
    // 16, half is 4 and rows is 9: rows 4 and 5 both have k = 4 and latitude 0 but sit at -h and
    // +h.
    const int k = upper ? r - 1 : r;
    const float lat = -0.5f * kPi + kPi * static_cast<float>(k) / static_cast<float>(2 * half);
    const float yc = upper ? h : -h;
    for (int s = 0; s <= segments; ++s) {
      const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
      const float cl = snap(std::cos(lat));
      const Vec3f n{cl * std::sin(a), snap(std::sin(lat)), cl * std::cos(a)};
      push(mesh, at, n * radius + Vec3f{0.0f, yc, 0.0f}, n, static_cast<float>(s) / segments,
           static_cast<float>(r) / rows);
    }
  }
  gridIndices(mesh, base, segments, rows, false);
}

// Each face is a grid on the sharp box whose points are moved to distance r from the inner box.
// With a chamfer, neighbouring faces compute the same position and normal along their common edge,
// so they meet smoothly although they share no vertices. Half extents must be above zero because
// the texture coordinates divide by them.
void appendRoundedBox(MeshData& mesh, const Vec3f& halfExtents, float chamfer, const MeshPlacement& at) {
  const float r = std::clamp(chamfer, 0.0f, std::min({halfExtents.x, halfExtents.y, halfExtents.z}));
  const Vec3f inner = halfExtents - Vec3f{r, r, r};
  // Grid coordinates along one face axis: the flat middle plus three steps across each
  // rounded edge, so the edge reads as a smooth bevel.
  auto coords = [&](float hExt, float inExt) {
    // For half extent 0.15 and inner extent 0.125 this gives -0.15, -0.1417, -0.1333, -0.125 and
    // their mirror images, eight in all. With no chamfer the steps coincide and only the two ends
    // remain.
    std::vector<float> c;
    constexpr int kEdgeSteps = 3;
    for (int i = 0; i <= kEdgeSteps; ++i)
      c.push_back(-hExt + (hExt - inExt) * static_cast<float>(i) / kEdgeSteps);
    for (int i = kEdgeSteps; i >= 0; --i)
      c.push_back(hExt - (hExt - inExt) * static_cast<float>(i) / kEdgeSteps);
    c.erase(std::unique(c.begin(), c.end()), c.end());
    return c;
  };
  struct Face {
    int axis;    // axis of the normal: 0 x, 1 y, 2 z
    float sign;  // direction of the normal along it
  };
  const float hs[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
  const float is[3] = {inner.x, inner.y, inner.z};
  for (const Face f : {Face{0, 1}, Face{0, -1}, Face{1, 1}, Face{1, -1}, Face{2, 1}, Face{2, -1}}) {
    // (ua, va) span the face so that ua x va points along the outward normal.
    int ua = (f.axis + 1) % 3, va = (f.axis + 2) % 3;
    // For axis 0, y x z is +x and the swapped z x y is -x, so one winding serves both sides.
    if (f.sign < 0) std::swap(ua, va);
    const std::vector<float> cu = coords(hs[ua], is[ua]);
    const std::vector<float> cv = coords(hs[va], is[va]);
    const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
    for (std::size_t j = 0; j < cv.size(); ++j) {
      for (std::size_t i = 0; i < cu.size(); ++i) {
        float p[3];
        p[f.axis] = f.sign * hs[f.axis];
        p[ua] = cu[i];
        p[va] = cv[j];
        const Vec3f onBox{p[0], p[1], p[2]};
        const Vec3f core{std::clamp(onBox.x, -inner.x, inner.x), std::clamp(onBox.y, -inner.y, inner.y),
                         std::clamp(onBox.z, -inner.z, inner.z)};
        Vec3f n{0, 0, 0};
        float* np = &n.x;
        np[f.axis] = f.sign;
        if (r > 0.0f) {
          // On the flat middle d lies along the face normal and the point stays put. At a corner
          // with r = 0.025, d is (0.025, 0.025, 0.025), so the point moves along the diagonal from
          // 0.043 to 0.025 from the core.
          const Vec3f d = onBox - core;
          if (nimbrel::length(d) > 1e-7f) n = normalized(d);
        }
        const Vec3f pos = r > 0.0f ? core + n * r : onBox;
        push(mesh, at, pos, n, (cu[i] + hs[ua]) / (2.0f * hs[ua]), (cv[j] + hs[va]) / (2.0f * hs[va]));
      }
    }
    gridIndices(mesh, base, static_cast<int>(cu.size()) - 1, static_cast<int>(cv.size()) - 1, false);
  }
}

void appendSphere(MeshData& mesh, float radius, int segments, float maxLatitude, const MeshPlacement& at) {
  segments = std::max(segments, 4);
  const int rows = std::max(segments / 2, 2);
  const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
  // Rows run from the bottom cut (polar angle maxLatitude) up to the top pole.
  for (int r = 0; r <= rows; ++r) {
    // With maxLatitude pi/2 and segments 8, the rows step through 90, 67.5, 45, 22.5 and 0
    // degrees. Nothing fills the cut, so a dome is open underneath.
    const float polar = maxLatitude * (1.0f - static_cast<float>(r) / static_cast<float>(rows));
    for (int s = 0; s <= segments; ++s) {
      const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
      const float sp = snap(std::sin(polar));
      const Vec3f n{sp * std::sin(a), snap(std::cos(polar)), sp * std::cos(a)};
      push(mesh, at, n * radius, n, static_cast<float>(s) / segments, static_cast<float>(r) / rows);
    }
  }
  gridIndices(mesh, base, segments, rows, false);
}

}  // namespace cragline
