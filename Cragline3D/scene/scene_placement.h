// Pointing scene nodes: cameras and lights face along their -z axis, so looking at a point is a
// rotation of -z onto the direction to it. QML reaches it as ScenePlacement.lookRotation().
//   DirectionalLight { position: Qt.vector3d(8, 12, 10); rotation: ScenePlacement.lookRotation(position,
//   Qt.vector3d(0, 3, 0)) }
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QQuaternion>
#include <QVector3D>

namespace cragline {

// The rotation that points -z from `position` at `target` with +y kept up; no rotation when the
// two coincide.
QQuaternion lookRotation(const QVector3D& position, const QVector3D& target);

class ScenePlacement : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit ScenePlacement(QObject* parent = nullptr) : QObject(parent) {}

  Q_INVOKABLE QQuaternion lookRotation(const QVector3D& position, const QVector3D& target) const {
    return cragline::lookRotation(position, target);
  }
};

}  // namespace cragline
