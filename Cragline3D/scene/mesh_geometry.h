// Uploads a MeshData to Qt Quick 3D: interleaved position, normal, texture coordinate,
// tangent and binormal, with 32-bit indices and bounds for culling and picking.
#pragma once

#include <QQuick3DGeometry>

#include "scene/mesh_data.h"

namespace cragline {

class MeshGeometry : public QQuick3DGeometry {
  Q_OBJECT

 public:
  explicit MeshGeometry(const MeshData& mesh, QQuick3DObject* parent = nullptr);
};

}  // namespace cragline
