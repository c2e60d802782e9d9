/*
 * Turns the mesh a subclass builds into Quick 3D buffers and keeps the bounds in step with an
 * optional instance table. Completion triggers the first rebuild; later ones replace the buffers
 * and remember the mesh's own box. Bounds are derived afresh from that box, so a table change
 * moves them without building the mesh again.
 */
#include "scene/procedural_geometry.h"

#include <QByteArray>
#include <QVector3D>
#include <QVector4D>
#include <algorithm>
#include <cstring>
#include <type_traits>

namespace cragline {

ProceduralGeometry::ProceduralGeometry(QQuick3DObject* parent) : QQuick3DGeometry(parent) {}

void ProceduralGeometry::setInstancing(QQuick3DInstancing* instancing) {
  if (instancing == instancing_) return;
  // Without this, a replaced table would go on triggering bounds updates here.
  QObject::disconnect(tableConnection_);
  instancing_ = instancing;
  if (instancing_) {
    tableConnection_ = connect(instancing_, &QQuick3DInstancing::instanceTableChanged, this,
                               &ProceduralGeometry::updateBounds);
  }
  emit instancingChanged();
  // Before completion there is no mesh box yet; the first rebuild takes the table into account.
  if (isComponentComplete()) updateBounds();
}

void ProceduralGeometry::componentComplete() {
  QQuick3DGeometry::componentComplete();
  rebuild();
}

void ProceduralGeometry::rebuild() {
  if (!isComponentComplete()) return;
  const MeshData mesh = buildMesh();
  static_assert(std::is_trivially_copyable_v<MeshVertex> && sizeof(MeshVertex) == 14 * sizeof(float));
  QByteArray vertexBytes(static_cast<qsizetype>(mesh.vertices.size() * sizeof(MeshVertex)),
                         Qt::Uninitialized);
  if (!mesh.vertices.empty()) std::memcpy(vertexBytes.data(), mesh.vertices.data(), vertexBytes.size());
  QByteArray indexBytes(static_cast<qsizetype>(mesh.indices.size() * sizeof(std::uint32_t)),
                        Qt::Uninitialized);
  if (!mesh.indices.empty()) std::memcpy(indexBytes.data(), mesh.indices.data(), indexBytes.size());

  // addAttribute() appends, so the previous mesh's attributes must go before the new ones are
  // added.
  clear();
  setStride(sizeof(MeshVertex));
  setPrimitiveType(PrimitiveType::Triangles);
  addAttribute(Attribute::PositionSemantic, offsetof(MeshVertex, position), Attribute::F32Type);
  addAttribute(Attribute::NormalSemantic, offsetof(MeshVertex, normal), Attribute::F32Type);
  addAttribute(Attribute::TexCoord0Semantic, offsetof(MeshVertex, u), Attribute::F32Type);
  addAttribute(Attribute::TangentSemantic, offsetof(MeshVertex, tangent), Attribute::F32Type);
  addAttribute(Attribute::BinormalSemantic, offsetof(MeshVertex, binormal), Attribute::F32Type);
  addAttribute(Attribute::IndexSemantic, 0, Attribute::U32Type);
  setVertexData(vertexBytes);
  setIndexData(indexBytes);
  // Kept in mesh space, before instancing, as the starting box for each bounds update.
  meshMin_ = mesh.boundsMin();
  meshMax_ = mesh.boundsMax();
  for (const MeshSubset& subset : mesh.subsets) {
    addSubset(static_cast<int>(subset.firstIndex), static_cast<int>(subset.indexCount),
              QVector3D(meshMin_.x, meshMin_.y, meshMin_.z), QVector3D(meshMax_.x, meshMax_.y, meshMax_.z));
  }
  updateBounds();
  update();
}

void ProceduralGeometry::updateBounds() {
  QVector3D lo(meshMin_.x, meshMin_.y, meshMin_.z), hi(meshMax_.x, meshMax_.y, meshMax_.z);
  int count = 0;
  // A destroyed table reads as null through the QPointer; count then stays 0 and the mesh's own
  // box is used.
  const QByteArray table = instancing_ ? instancing_->instanceBuffer(&count) : QByteArray();
  using Entry = QQuick3DInstancing::InstanceTableEntry;
  // Keeps the loop inside the buffer: a reported count of 10 with bytes for only 8 whole entries
  // gives 8.
  count = std::min(count, static_cast<int>(table.size() / static_cast<qsizetype>(sizeof(Entry))));
  if (count > 0) {
    // The union of the mesh's box carried by every instance's transform (three matrix rows).
    const auto* entries = reinterpret_cast<const Entry*>(table.constData());
    // Inverted start values, so the first transformed corner replaces both ends.
    QVector3D unionLo(1e30f, 1e30f, 1e30f), unionHi(-1e30f, -1e30f, -1e30f);
    for (int i = 0; i < count; ++i) {
      for (int corner = 0; corner < 8; ++corner) {
        // The three bits of corner pick low or high per axis: corner 5 (binary 101) is high x, low
        // y, high z. All eight are needed because a rotation can make any of them the extreme.
        // With w = 1 each row's fourth element adds the translation: row0 (1, 0, 0, 3) takes x = 2
        // to 5.
        const QVector4D p(corner & 1 ? hi.x() : lo.x(), corner & 2 ? hi.y() : lo.y(),
                          corner & 4 ? hi.z() : lo.z(), 1.0f);
        const QVector3D q(QVector4D::dotProduct(entries[i].row0, p),
                          QVector4D::dotProduct(entries[i].row1, p),
                          QVector4D::dotProduct(entries[i].row2, p));
        unionLo = QVector3D(std::min(unionLo.x(), q.x()), std::min(unionLo.y(), q.y()),
                            std::min(unionLo.z(), q.z()));
        unionHi = QVector3D(std::max(unionHi.x(), q.x()), std::max(unionHi.y(), q.y()),
                            std::max(unionHi.z(), q.z()));
      }
    }
    lo = unionLo;
    hi = unionHi;
  }
  setBounds(lo, hi);
}

}  // namespace cragline
