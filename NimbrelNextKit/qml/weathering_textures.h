// One weathering preset baked into the three textures of a physically based material: base
// colour, tangent-space normal and roughness, each as Quick 3D texture data (RGBA8, square).
// WeatheredMaterial.qml wears them; on its own it is
//   WeatheringTextures { preset: "pouredConcrete"; dimension: 64 }
// The bake runs on the GUI thread once the object is complete, and again when the preset or
// the size changes; the seed is the kit's fixed material seed, so equal presets and sizes give
// equal textures.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QQmlParserStatus>
#include <QQuick3DTextureData>
#include <QString>

namespace nimbrel {

class NimbrelWeatheringTextures : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_NAMED_ELEMENT(WeatheringTextures)
  // The preset's raw value ("pouredConcrete", "brushedTitanium", ...); any other text bakes nothing.
  Q_PROPERTY(QString preset READ preset WRITE setPreset NOTIFY presetChanged)
  // Texels per side; 0 or less bakes nothing.
  Q_PROPERTY(int dimension READ dimension WRITE setDimension NOTIFY dimensionChanged)
  // True when the three textures hold a bake.
  Q_PROPERTY(bool baked READ baked NOTIFY bakedChanged)
  // The preset's metalness (0.72 for the metals, 0.08 for the others; 0 for an unknown preset).
  Q_PROPERTY(float metalness READ metalness NOTIFY presetChanged)
  Q_PROPERTY(QQuick3DTextureData* albedo READ albedo CONSTANT)
  Q_PROPERTY(QQuick3DTextureData* normal READ normal CONSTANT)
  Q_PROPERTY(QQuick3DTextureData* roughness READ roughness CONSTANT)

 public:
  explicit NimbrelWeatheringTextures(QObject* parent = nullptr);

  QString preset() const { return preset_; }
  void setPreset(const QString& preset);
  int dimension() const { return dimension_; }
  void setDimension(int dimension);
  bool baked() const { return baked_; }
  float metalness() const;
  QQuick3DTextureData* albedo() const { return albedo_; }
  QQuick3DTextureData* normal() const { return normal_; }
  QQuick3DTextureData* roughness() const { return roughness_; }

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void presetChanged();
  void dimensionChanged();
  void bakedChanged();

 private:
  void bake();

  QString preset_;
  int dimension_ = 64;
  bool baked_ = false;
  bool complete_ = false;
  QQuick3DTextureData* albedo_;
  QQuick3DTextureData* normal_;
  QQuick3DTextureData* roughness_;
};

}  // namespace nimbrel
