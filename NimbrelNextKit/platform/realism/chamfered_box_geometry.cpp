/*
 * Builds the box as six separate 8 by 8 vertex grids, one per face. Each grid point starts on the
 * sharp box, is clamped to an inner box smaller by the radius on every side, and is then placed
 * one radius away from that clamped point, which rounds edges and corners in one formula. The
 * constructor must limit the radius before build runs, since the inner box is derived from it. The
 * order in which build pushes floats has to match the attribute offsets it declares.
 */
#include "platform/realism/chamfered_box_geometry.h"

#include <QByteArray>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace nimbrel {
namespace {

// Grid stations across one face, in [-1, 1]. The outer ones sit in the rounded band so that
// projecting onto the inner box gives edge arcs of 0, 15, 30 and 45 degrees per face.
std::vector<float> stations(float half, float radius) {
  // The factors are the tangents of 45, 30 and 15 degrees. With half 1 and radius 0.1, inner is
  // 0.9 and the positive stations are 0.9, 0.926795, 0.957735 and 1, mirrored on the negative side
  // in ascending order.
  const float inner = half - radius;
  std::vector<float> s;
  for (float t : {1.0f, 0.57735f, 0.26795f}) s.push_back(-(inner + radius * t));
  s.push_back(-inner);
  s.push_back(inner);
  for (float t : {0.26795f, 0.57735f, 1.0f}) s.push_back(inner + radius * t);
  // A degenerate band (radius 0) repeats stations; harmless for rendering.
  return s;
}

// For each face in the table uAxis cross vAxis equals normal. The triangle winding relies on this,
// so flipping one axis alone would turn that face inside out.
struct Face {
  QVector3D normal, uAxis, vAxis;
};

}  // namespace

ChamferedBoxGeometry::ChamferedBoxGeometry(QVector3D size, float chamferRadius, QQuick3DObject* parent)
    : QQuick3DGeometry(parent), size_(size) {
  const float smallest = std::min({size.x(), size.y(), size.z()});
  // The inner max keeps the upper limit at zero or more, as std::clamp needs limits in order. A 2
  // by 1 by 4 box asked for radius 0.8 gets 0.5.
  radius_ = std::clamp(chamferRadius, 0.0f, std::max(0.0f, smallest * 0.5f));
  build();
}

void ChamferedBoxGeometry::build() {
  const QVector3D half = size_ * 0.5f;
  const QVector3D inner(half.x() - radius_, half.y() - radius_, half.z() - radius_);
  const std::array<Face, 6> faces{{
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
  }};
  // The axes are signed unit vectors along x, y or z, so this picks out one half extent, and abs
  // drops the sign.
  auto halfAlong = [&](const QVector3D& axis) {
    return std::abs(axis.x()) * half.x() + std::abs(axis.y()) * half.y() + std::abs(axis.z()) * half.z();
  };

  std::vector<float> vertices;
  std::vector<quint32> indices;
  for (const Face& face : faces) {
    const std::vector<float> us = stations(halfAlong(face.uAxis), radius_);
    const std::vector<float> vs = stations(halfAlong(face.vAxis), radius_);
    const float hu = halfAlong(face.uAxis), hv = halfAlong(face.vAxis), hn = halfAlong(face.normal);
    // Taken before this face adds its vertices, so its indices start at its own block. Faces share
    // no vertices, because points on a common edge need different texture coordinates and
    // tangents.
    const auto base = static_cast<quint32>(vertices.size() / kFloatsPerVertex);
    for (float v : vs) {
      for (float u : us) {
        const QVector3D onBox = face.normal * hn + face.uAxis * u + face.vAxis * v;
        const QVector3D clamped(std::clamp(onBox.x(), -inner.x(), inner.x()),
                                std::clamp(onBox.y(), -inner.y(), inner.y()),
                                std::clamp(onBox.z(), -inner.z(), inner.z()));
        QVector3D out = onBox - clamped;
        // On the flat part the offset is purely along the face normal. At an edge with radius 0.1
        // it is 0.1 along both normals, giving a 45 degree normal that the adjoining face also
        // computes, so shading meets without a seam. With radius 0 the offset is zero and cannot
        // be normalized, hence the fallback.
        const QVector3D n = out.lengthSquared() > 0.0f ? out.normalized() : face.normal;
        const QVector3D p = clamped + n * radius_;
        // Texture coordinates use the unrounded grid position, so a face fills the whole 0 to 1
        // square. tv runs against v: the edge at v = hv gets 0, which is why the binormal is
        // -vAxis. A side of zero length gets 0.5 instead of dividing by zero.
        const float tu = hu > 0 ? (u / hu) * 0.5f + 0.5f : 0.5f;
        const float tv = hv > 0 ? 0.5f - (v / hv) * 0.5f : 0.5f;
        const QVector3D tangent = face.uAxis, binormal = -face.vAxis;
        for (float f : {p.x(), p.y(), p.z(), n.x(), n.y(), n.z(), tu, tv, tangent.x(), tangent.y(),
                        tangent.z(), binormal.x(), binormal.y(), binormal.z()}) {
          vertices.push_back(f);
        }
      }
    }
    const auto cols = static_cast<quint32>(us.size());
    for (quint32 r = 0; r + 1 < vs.size(); ++r) {
      for (quint32 c = 0; c + 1 < cols; ++c) {
        // With eight columns, the first cell of the first face has a = 0, b = 1, d = 8 and e = 9,
        // giving triangles 0, 1, 9 and 0, 9, 8.
        const quint32 a = base + r * cols + c, b = a + 1, d = a + cols, e = d + 1;
        // Counter-clockwise seen from outside.
        for (quint32 i : {a, b, e, a, e, d}) indices.push_back(i);
      }
    }
  }

  vertexCount_ = static_cast<int>(vertices.size() / kFloatsPerVertex);
  clear();
  setStride(kFloatsPerVertex * sizeof(float));
  setPrimitiveType(PrimitiveType::Triangles);
  // Offsets are in bytes: 0, 12, 24, 32 and 44 within a stride of 56. Changing the vertex layout
  // means changing these, kFloatsPerVertex and the push order together.
  addAttribute(Attribute::PositionSemantic, 0, Attribute::F32Type);
  addAttribute(Attribute::NormalSemantic, 3 * sizeof(float), Attribute::F32Type);
  addAttribute(Attribute::TexCoord0Semantic, 6 * sizeof(float), Attribute::F32Type);
  addAttribute(Attribute::TangentSemantic, 8 * sizeof(float), Attribute::F32Type);
  addAttribute(Attribute::BinormalSemantic, 11 * sizeof(float), Attribute::F32Type);
  addAttribute(Attribute::IndexSemantic, 0, Attribute::U32Type);
  setVertexData(QByteArray(reinterpret_cast<const char*>(vertices.data()),
                           static_cast<qsizetype>(vertices.size() * sizeof(float))));
  setIndexData(QByteArray(reinterpret_cast<const char*>(indices.data()),
                          static_cast<qsizetype>(indices.size() * sizeof(quint32))));
  setBounds(-half, half);
  update();
}

}  // namespace nimbrel
