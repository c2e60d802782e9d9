/*
 * Copies a finished mesh into vertex and index byte arrays, describes their layout to Qt Quick 3D
 * and sets the bounds, all in the constructor.
 */
#include "scene/mesh_geometry.h"

#include <QByteArray>
#include <QVector3D>
#include <cstring>
#include <type_traits>

namespace cragline {

MeshGeometry::MeshGeometry(const MeshData& mesh, QQuick3DObject* parent) : QQuick3DGeometry(parent) {
  // The raw copy and the offsets below rely on this layout: position 3, normal 3, texture
  // coordinate 2, tangent 3 and binormal 3 make 14 floats, or 56 bytes a vertex.
  static_assert(std::is_trivially_copyable_v<MeshVertex> && sizeof(MeshVertex) == 14 * sizeof(float));
  QByteArray vertexBytes(static_cast<qsizetype>(mesh.vertices.size() * sizeof(MeshVertex)),
                         Qt::Uninitialized);
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (!mesh.vertices.empty()) std::memcpy(vertexBytes.data(), mesh.vertices.data(), vertexBytes.size());
  QByteArray indexBytes(static_cast<qsizetype>(mesh.indices.size() * sizeof(std::uint32_t)),
                        Qt::Uninitialized);
  if (!mesh.indices.empty()) std::memcpy(indexBytes.data(), mesh.indices.data(), indexBytes.size());

  setStride(sizeof(MeshVertex));
  setPrimitiveType(PrimitiveType::Triangles);
  addAttribute(Attribute::PositionSemantic, offsetof(MeshVertex, position), Attribute::F32Type);
  addAttribute(Attribute::NormalSemantic, offsetof(MeshVertex, normal), Attribute::F32Type);
  // Two floats are read from here, so v has to follow u directly.
  addAttribute(Attribute::TexCoord0Semantic, offsetof(MeshVertex, u), Attribute::F32Type);
  addAttribute(Attribute::TangentSemantic, offsetof(MeshVertex, tangent), Attribute::F32Type);
  addAttribute(Attribute::BinormalSemantic, offsetof(MeshVertex, binormal), Attribute::F32Type);
  addAttribute(Attribute::IndexSemantic, 0, Attribute::U32Type);
  setVertexData(vertexBytes);
  setIndexData(indexBytes);
  const nimbrel::Vec3f lo = mesh.boundsMin(), hi = mesh.boundsMax();
  setBounds(QVector3D(lo.x, lo.y, lo.z), QVector3D(hi.x, hi.y, hi.z));
}

}  // namespace cragline
