/*
 * Bakes a named weathering preset into three texture objects that are made once and refilled in
 * place, so QML bindings keep the same pointers while the pixels change. Until componentComplete
 * the setters only store and announce a value; after it, each real change bakes at once. A bake
 * counts only if all three maps have the expected size, and bakedChanged reports just the flips of
 * that result.
 */
#include "weathering_textures.h"

#include <QByteArray>
#include <QQmlEngine>
#include <QSize>
#include <optional>
#include <vector>

#include "core/realism/procedural_weathering_baker.h"
#include "core/realism/scene_kit_realism.h"

namespace nimbrel {
namespace {

std::optional<WeatheringMaterialPreset> presetNamed(const QString& name) {
  const QByteArray raw = name.toLatin1();
  return weatheringMaterialPresetFromRawValue(std::string_view(raw.constData(), raw.size()));
}

QQuick3DTextureData* makeTextureData(QObject* owner) {
  auto* data = new QQuick3DTextureData;
  data->setParent(owner);
  data->setFormat(QQuick3DTextureData::RGBA8);
  data->setHasTransparency(false);
  // The pointers reach QML through properties; C++ ownership keeps the JavaScript collector from
  // deleting them, and the parent frees them.
  QQmlEngine::setObjectOwnership(data, QQmlEngine::CppOwnership);
  return data;
}

void fill(QQuick3DTextureData* data, const std::vector<std::uint8_t>& rgba, int dimension) {
  data->setSize(QSize(dimension, dimension));
  data->setTextureData(
      QByteArray(reinterpret_cast<const char*>(rgba.data()), static_cast<qsizetype>(rgba.size())));
}

}  // namespace

NimbrelWeatheringTextures::NimbrelWeatheringTextures(QObject* parent)
    : QObject(parent),
      albedo_(makeTextureData(this)),
      normal_(makeTextureData(this)),
      roughness_(makeTextureData(this)) {}

void NimbrelWeatheringTextures::setPreset(const QString& preset) {
  if (preset == preset_) return;
  preset_ = preset;
  emit presetChanged();
  // Before completion the other property may not be set yet, and componentComplete will bake with
  // both.
  if (complete_) bake();
}

void NimbrelWeatheringTextures::setDimension(int dimension) {
  if (dimension == dimension_) return;
  dimension_ = dimension;
  emit dimensionChanged();
  if (complete_) bake();
}

float NimbrelWeatheringTextures::metalness() const {
  const auto preset = presetNamed(preset_);
  return preset ? NimbrelSceneKitRealism::presetConstants(*preset).metalness : 0.0f;
}

void NimbrelWeatheringTextures::componentComplete() {
  complete_ = true;
  bake();
}

void NimbrelWeatheringTextures::bake() {
  const auto preset = presetNamed(preset_);
  bool baked = false;
  if (preset && dimension_ > 0) {
    const BakedPBRTextureSet set =
        ProceduralWeatheringBaker::bake(*preset, dimension_, NimbrelSceneKitRealism::kWeatheredMaterialSeed);
    // Four bytes per texel, so a 64 x 64 set needs 16384 bytes in each map.
    const auto expected = static_cast<std::size_t>(set.dimension) * set.dimension * 4;
    baked = set.dimension > 0 && set.albedoRGBA.size() == expected && set.normalRGBA.size() == expected &&
            set.roughnessRGBA.size() == expected;
    if (baked) {
      fill(albedo_, set.albedoRGBA, set.dimension);
      fill(normal_, set.normalRGBA, set.dimension);
      fill(roughness_, set.roughnessRGBA, set.dimension);
    }
  }
  // Going from one good bake to another emits nothing. After a failed bake the textures keep their
  // earlier pixels and only this flag changes.
  if (baked == baked_) return;
  baked_ = baked;
  emit bakedChanged();
}

}  // namespace nimbrel
