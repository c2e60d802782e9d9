// The two ropes' 22 glowing links as one instance table: the first 13 instances are the
// climbing rope's links, the other 9 the haul rope's. The instanced model's geometry is a
// cylinder of radius 1 and height 1; each link is that cylinder stretched between two
// neighbouring rope nodes and narrowed to its rope's radius. The frame loop calls place() once
// per frame; nothing is allocated there.
//   Model {
//       geometry: CylinderGeometry { radius: 1; height: 1; segments: 12 }
//       instancing: RopeLinkInstancing { climbingRadius: 0.024; haulRadius: 0.02 }
//   }
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QByteArray>
#include <QQuick3DInstancing>
#include <array>
#include <span>

#include "core/util/vec.h"
#include "scene_math/rope_link_math.h"

namespace cragline {

class RopeLinkInstancing : public QQuick3DInstancing {
  Q_OBJECT
  QML_ELEMENT
  // Link radii in metres.
  Q_PROPERTY(float climbingRadius READ climbingRadius WRITE setClimbingRadius NOTIFY radiusChanged)
  Q_PROPERTY(float haulRadius READ haulRadius WRITE setHaulRadius NOTIFY radiusChanged)

 public:
  static constexpr int kClimbingLinks = 13;
  static constexpr int kHaulLinks = 9;
  static constexpr int kLinks = kClimbingLinks + kHaulLinks;

  explicit RopeLinkInstancing(QQuick3DObject* parent = nullptr);

  float climbingRadius() const { return climbingRadius_; }
  void setClimbingRadius(float radius);
  float haulRadius() const { return haulRadius_; }
  void setHaulRadius(float radius);

  // Lays the climbing rope's links along its nodes and the haul rope's along its own (see
  // updateRopeLinks: links without a segment keep their pose) and marks the table for upload.
  void place(std::span<const nimbrel::Vec3f> climbing, std::span<const nimbrel::Vec3f> haul);

  // Instance i's pose as placed: position, scale (1, length, 1) and orientation.
  const LinkPose& linkPose(int index) const { return poses_[static_cast<std::size_t>(index)]; }

 signals:
  void radiusChanged();

 protected:
  QByteArray getInstanceBuffer(int* instanceCount) override;

 private:
  void writeTable();

  float climbingRadius_ = 0.024f;
  float haulRadius_ = 0.02f;
  std::array<LinkPose, kLinks> poses_{};
  // Two tables: the renderer keeps a reference to the one it last took, so each frame writes
  // into one it does not hold. Writing in place keeps the frame free of allocations.
  std::array<QByteArray, 2> tables_;
  int current_ = 0;
};

}  // namespace cragline
