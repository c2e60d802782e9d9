// Looking around the pitch: the camera orbits `target` at the distance and angles its home
// position gives, turned by pointer drags and moved closer or further by wheel steps. The
// camera binds its position and rotation to this.
//   CameraOrbit { id: orbit; home: Qt.vector3d(5.2, 4.4, 10.6); target: Qt.vector3d(0.1, 3, 0.2) }
//   PerspectiveCamera { position: orbit.position; rotation: orbit.rotation }
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QQuaternion>
#include <QVector3D>

namespace cragline {

class CameraOrbit : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Where the camera starts and returns to on reset(), in scene metres.
  Q_PROPERTY(QVector3D home READ home WRITE setHome NOTIFY homeChanged)
  // The point the camera orbits and looks at.
  Q_PROPERTY(QVector3D target READ target WRITE setTarget NOTIFY targetChanged)
  Q_PROPERTY(QVector3D position READ position NOTIFY placed)
  Q_PROPERTY(QQuaternion rotation READ rotation NOTIFY placed)

 public:
  explicit CameraOrbit(QObject* parent = nullptr);

  QVector3D home() const { return home_; }
  void setHome(const QVector3D& home);
  QVector3D target() const { return target_; }
  void setTarget(const QVector3D& target);
  QVector3D position() const { return position_; }
  QQuaternion rotation() const { return rotation_; }

  // Turns about the target by a pointer drag in pixels: sideways is yaw, up and down is pitch
  // (kept between -0.35 and 1.3 rad, and high enough that the camera stays over the clouds:
  // kSummitOrbit in summit_world.h).
  Q_INVOKABLE void orbit(double dxPixels, double dyPixels);
  // Moves closer (positive steps) or further, 10% per step, between 3 and 40 m; moving out
  // raises the camera where it would sink below the floor.
  Q_INVOKABLE void zoom(double steps);
  // Back to the home position.
  Q_INVOKABLE void reset();

 signals:
  void homeChanged();
  void targetChanged();
  void placed();

 private:
  void place();

  QVector3D home_{0.0f, 0.0f, 1.0f};
  QVector3D target_;
  float yaw_ = 0.0f;
  float pitch_ = 0.0f;
  float distance_ = 1.0f;
  QVector3D position_;
  QQuaternion rotation_;
};

}  // namespace cragline
