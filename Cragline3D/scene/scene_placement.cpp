#include "scene/scene_placement.h"

namespace cragline {

QQuaternion lookRotation(const QVector3D& position, const QVector3D& target) {
  const QVector3D back = position - target;
  if (back.lengthSquared() <= 0.0f) return {};
  // fromDirection turns +z onto `back`, so -z faces the target.
  return QQuaternion::fromDirection(back.normalized(), QVector3D(0.0f, 1.0f, 0.0f));
}

}  // namespace cragline
