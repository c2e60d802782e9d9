// A box with rounded (chamfered) edges and corners as Quick 3D geometry: positions, normals,
// texture coordinates and tangents, one UV square per face.
#pragma once

#include <QQuick3DGeometry>
#include <QVector3D>

namespace nimbrel {

class ChamferedBoxGeometry : public QQuick3DGeometry {
  Q_OBJECT
 public:
  // Width (x), height (y), length (z) in metres; the radius is limited to half the smallest side.
  ChamferedBoxGeometry(QVector3D size, float chamferRadius, QQuick3DObject* parent = nullptr);

  QVector3D size() const { return size_; }
  float chamferRadius() const { return radius_; }
  int vertexCount() const { return vertexCount_; }

  // Floats per vertex: position 3, normal 3, uv 2, tangent 3, binormal 3.
  static constexpr int kFloatsPerVertex = 14;

 private:
  void build();

  QVector3D size_;
  float radius_;
  int vertexCount_ = 0;
};

}  // namespace nimbrel
