// The pitch's fixed scene points (expedition_pitch.h) for the scene's QML, as vectors in scene
// metres and yaw angles in radians.
//   FabAssetSlot { position: ExpeditionPitch.leadClimberAt; asset: "fab_cg_climber_rig" }
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QVariantList>
#include <QVector3D>

#include "expedition_pitch.h"

namespace cragline {

class ExpeditionPitch : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QVector3D cliffAt READ cliffAt CONSTANT)
  Q_PROPERTY(QVector3D leadClimberAt READ leadClimberAt CONSTANT)
  // The lead climber faces the cliff: a half turn about y.
  Q_PROPERTY(double leadClimberYawRad READ leadClimberYawRad CONSTANT)
  Q_PROPERTY(QVector3D belayerAt READ belayerAt CONSTANT)
  Q_PROPERTY(double belayerYawRad READ belayerYawRad CONSTANT)
  // The crate node's place before the first frame moves it under the haul line.
  Q_PROPERTY(QVector3D crateStart READ crateStart CONSTANT)
  // The three anchor rings, as a list of vector3d.
  Q_PROPERTY(QVariantList anchorRings READ anchorRings CONSTANT)

 public:
  explicit ExpeditionPitch(QObject* parent = nullptr) : QObject(parent) {}

  static QVector3D toQt(const nimbrel::Vec3f& v) { return {v.x, v.y, v.z}; }

  QVector3D cliffAt() const { return toQt(pitch::kCliffAt); }
  QVector3D leadClimberAt() const { return toQt(pitch::kLeadClimberAt); }
  double leadClimberYawRad() const { return pitch::kLeadClimberYawRad; }
  QVector3D belayerAt() const { return toQt(pitch::kBelayerAt); }
  double belayerYawRad() const { return pitch::kBelayerYawRad; }
  QVector3D crateStart() const { return toQt(pitch::kCrateStart); }
  QVariantList anchorRings() const {
    QVariantList rings;
    for (const nimbrel::Vec3f& ring : pitch::kAnchorRings) rings.append(QVariant::fromValue(toQt(ring)));
    return rings;
  }
};

}  // namespace cragline
