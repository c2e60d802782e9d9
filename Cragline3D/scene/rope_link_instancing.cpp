/*
 * Keeps one pose per rope link and turns the poses into the instance table the renderer reads.
 * Placing the ropes updates the poses, while changing a radius leaves them alone; both then
 * rewrite the whole table and mark it dirty.
 */
#include "scene/rope_link_instancing.h"

#include <QColor>
#include <QQuaternion>
#include <QVector3D>

namespace cragline {

RopeLinkInstancing::RopeLinkInstancing(QQuick3DObject* parent) : QQuick3DInstancing(parent) {
  // Sized before the first write, since writeTable() stores kLinks entries straight into the
  // bytes.
  for (QByteArray& table : tables_) table.resize(kLinks * static_cast<qsizetype>(sizeof(InstanceTableEntry)));
  writeTable();
}

void RopeLinkInstancing::setClimbingRadius(float radius) {
  if (radius == climbingRadius_) return;
  climbingRadius_ = radius;
  writeTable();
  emit radiusChanged();
}

void RopeLinkInstancing::setHaulRadius(float radius) {
  if (radius == haulRadius_) return;
  haulRadius_ = radius;
  writeTable();
  emit radiusChanged();
}

void RopeLinkInstancing::place(std::span<const nimbrel::Vec3f> climbing,
                               std::span<const nimbrel::Vec3f> haul) {
  const std::span<LinkPose> poses(poses_);
  updateRopeLinks(poses.first(kClimbingLinks), climbing);
  // The haul rope gets what follows the first 13 poses, indices 13 to 21.
  updateRopeLinks(poses.subspan(kClimbingLinks), haul);
  writeTable();
}

void RopeLinkInstancing::writeTable() {
  // A table that is not detached is still shared, so writing moves to the other one. Were that
  // shared too, data() would copy it first.
  if (!tables_[current_].isDetached()) current_ = 1 - current_;
  QByteArray& table = tables_[current_];
  auto* entries = reinterpret_cast<InstanceTableEntry*>(table.data());
  for (int i = 0; i < kLinks; ++i) {
    const LinkPose& p = poses_[static_cast<std::size_t>(i)];
    const float radius = i < kClimbingLinks ? climbingRadius_ : haulRadius_;
    // The radius widens only x and z; y carries the link's length. QQuaternion takes its scalar
    // part first.
    entries[i] = calculateTableEntryFromQuaternion(
        QVector3D(p.position.x, p.position.y, p.position.z),
        QVector3D(p.scale.x * radius, p.scale.y, p.scale.z * radius),
        QQuaternion(p.orientation.w, p.orientation.x, p.orientation.y, p.orientation.z), QColor(Qt::white));
  }
  markDirty();
}

QByteArray RopeLinkInstancing::getInstanceBuffer(int* instanceCount) {
  if (instanceCount) *instanceCount = kLinks;
  return tables_[current_];
}

}  // namespace cragline
