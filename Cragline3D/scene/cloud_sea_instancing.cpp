/*
 * Fills the instance table once in the constructor and hands that same table out whenever the
 * renderer asks, so the puffs cost no per-frame work on the CPU.
 */
#include "scene/cloud_sea_instancing.h"

#include <QColor>
#include <QQuaternion>
#include <cmath>

namespace cragline {

CloudSeaInstancing::CloudSeaInstancing(QQuick3DObject* parent) : QQuick3DInstancing(parent) {
  table_.resize(kPuffs * static_cast<qsizetype>(sizeof(InstanceTableEntry)));
  auto* entries = reinterpret_cast<InstanceTableEntry*>(table_.data());
  for (int i = 0; i < kPuffs; ++i)
    entries[i] =
        calculateTableEntryFromQuaternion(puffPosition(i), puffScale(i), QQuaternion(), QColor(Qt::white));
}

QVector3D CloudSeaInstancing::puffPosition(int index) {
  const auto fi = static_cast<float>(index);
  // Puff 7 is column 1 of row 1: x = 3.4 - 8.5 = -5.1 and z = 4.5 - 3.5 = 1.
  return {static_cast<float>(index % 6) * 3.4f - 8.5f, 0.35f * std::sin(0.42f * fi) - 0.55f,
          static_cast<float>(index / 6) * 4.5f - 3.5f};
}

QVector3D CloudSeaInstancing::puffScale(int index) {
  const float radius = 1.4f + 0.55f * static_cast<float>(index % 3);
  return QVector3D(2.2f, 0.52f, 1.5f) * radius;
}

QByteArray CloudSeaInstancing::getInstanceBuffer(int* instanceCount) {
  if (instanceCount) *instanceCount = kPuffs;
  return table_;
}

}  // namespace cragline
