// The numbers behind NeuralBounceLight: the fill colour the kit's radiance cache learns for a
// warm emitter and a cool sky, and that fill as an ambient light colour.
//   NeuralBounceLight {
//       fill: BounceLighting.fill(Qt.vector3d(4, 6, 6), Qt.vector3d(0.95, 0.76, 0.54),
//                                 Qt.vector3d(0.42, 0.66, 0.94))
//       intensity: 190
//   }
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>
#include <QVector3D>

namespace nimbrel {

class NimbrelBounceLighting : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(BounceLighting)
  QML_SINGLETON

 public:
  explicit NimbrelBounceLighting(QObject* parent = nullptr) : QObject(parent) {}

  // The radiance cache's fill (red, green, blue in 0…1) at the scene's sample point (0, 1.4, 0)
  // for a warm emitter position and colour and a cool sky colour.
  Q_INVOKABLE QVector3D fill(const QVector3D& warmEmitter, const QVector3D& warmColor,
                             const QVector3D& coolSkyColor) const;
  // The ambient light colour of `fill` at `intensity` (1000 is full strength), each channel
  // clamped to [0, 1].
  Q_INVOKABLE QColor ambientColor(const QVector3D& fill, double intensity) const;
};

}  // namespace nimbrel
