#include "platform/realism/scene_kit_realism_quick3d.h"

#include <QColor>
#include <QMetaEnum>
#include <QQmlEngine>
#include <QQmlListReference>
#include <QQuick3DObject>
#include <QQuick3DTextureData>
#include <QUrl>
#include <QVariantMap>
#include <algorithm>
#include <vector>

#include "core/realism/neural_radiance_cache.h"
#include "core/realism/procedural_weathering_baker.h"
#include "platform/realism/quick3d_object_factory.h"

namespace nimbrel::NimbrelSceneKitRealism {
namespace {

constexpr float kAmbientCarrierBrightness = 1.0e-4f;

constexpr char kMicroDetailQml[] = R"(import QtQuick
import QtQuick3D
CustomMaterial {
    shadingMode: CustomMaterial.Shaded
    vertexShader: "shaders/micro_detail.vert"
    fragmentShader: "shaders/micro_detail.frag"
    property real uFrequency: 1.0
    property real uFrequencyZ: 1.0
    property real uFrequencyDiag: 1.0
    property real uFrequencyDiagZ: 1.0
    property real uCavityDepth: 0.0
    property real uCavityLift: 0.0
    property real uStrength: 0.05
    property real uRoughnessSpread: 0.0
    property color uBaseColor: "white"
    property real uRoughness: 0.0
    property real uMetalness: 0.0
    property real uNormalStrength: 1.0
    property real uUseBaseColorMap: 0.0
    property real uUseRoughnessMap: 0.0
    property real uUseNormalMap: 0.0
    property TextureInput baseColorMap: TextureInput { enabled: false }
    property TextureInput roughnessMap: TextureInput { enabled: false }
    property TextureInput normalMap: TextureInput { enabled: false }
}
)";

QColor toColor(const Vec3f& c) {
  auto unit = [](float v) { return std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f); };
  return QColor::fromRgbF(unit(c.x), unit(c.y), unit(c.z), 1.0f);
}

// A Texture fed with RGBA8 bytes through QQuick3DTextureData; null when the bytes are empty.
QQuick3DObject* makeTexture(QQmlEngine& engine, const std::vector<std::uint8_t>& rgba, int dimension,
                            QObject* parent) {
  if (dimension <= 0 || rgba.size() != static_cast<std::size_t>(dimension) * dimension * 4) return nullptr;
  QQuick3DObject* texture = quick3d::create(engine, "Texture", parent);
  if (!texture) return nullptr;
  auto* data = new QQuick3DTextureData(texture);
  data->setParent(texture);
  data->setSize(QSize(dimension, dimension));
  data->setFormat(QQuick3DTextureData::RGBA8);
  data->setHasTransparency(false);
  data->setTextureData(
      QByteArray(reinterpret_cast<const char*>(rgba.data()), static_cast<qsizetype>(rgba.size())));
  texture->setProperty("textureData", QVariant::fromValue(data));
  texture->setProperty("generateMipmaps", true);
  quick3d::setEnumProperty(texture, "mipFilter", "Linear");
  return texture;
}

bool isLitPrincipledMaterial(const QObject* material) {
  if (!quick3d::inherits(material, "QQuick3DPrincipledMaterial")) return false;
  const QMetaObject* meta = material->metaObject();
  const int index = meta->indexOfProperty("lighting");
  if (index < 0) return false;
  const QMetaProperty prop = meta->property(index);
  const char* key = prop.enumerator().valueToKey(prop.read(material).toInt());
  return key && qstrcmp(key, "FragmentLighting") == 0;
}

void bindTexture(QQuick3DObject* custom, const char* input, const char* flag, QObject* texture) {
  auto* textureInput = custom->property(input).value<QObject*>();
  if (!textureInput || !texture) return;
  textureInput->setProperty("texture", QVariant::fromValue(texture));
  textureInput->setProperty("enabled", true);
  custom->setProperty(flag, 1.0);
}

QQuick3DObject* makeMicroDetailMaterial(QQmlEngine& engine, QQuick3DObject* source,
                                        const MicroDetailParameters& p) {
  // Owned through a plain QObject under the source material: a Quick 3D material directly
  // under another one renders black.
  auto* keeper = new QObject(source);
  keeper->setObjectName(QStringLiteral("nmMicroDetailKeeper"));
  QQuick3DObject* custom =
      quick3d::createFromQml(engine, kMicroDetailQml, QUrl(QStringLiteral("qrc:/nimbrel/realism/")), keeper);
  if (!custom) return nullptr;
  custom->setObjectName(source->objectName().isEmpty()
                            ? QStringLiteral("nmMicroDetail")
                            : source->objectName() + QStringLiteral("MicroDetail"));
  custom->setProperty("uFrequency", p.frequency);
  custom->setProperty("uFrequencyZ", p.frequencyZ);
  custom->setProperty("uFrequencyDiag", p.frequencyDiag);
  custom->setProperty("uFrequencyDiagZ", p.frequencyDiagZ);
  custom->setProperty("uCavityDepth", p.cavityDepth);
  custom->setProperty("uCavityLift", p.cavityLift);
  custom->setProperty("uStrength", p.strength);
  custom->setProperty("uRoughnessSpread", p.roughnessSpread);
  custom->setProperty("uBaseColor", source->property("baseColor"));
  custom->setProperty("uRoughness", source->property("roughness"));
  custom->setProperty("uMetalness", source->property("metalness"));
  custom->setProperty("uNormalStrength", source->property("normalStrength"));
  bindTexture(custom, "baseColorMap", "uUseBaseColorMap", source->property("baseColorMap").value<QObject*>());
  bindTexture(custom, "roughnessMap", "uUseRoughnessMap", source->property("roughnessMap").value<QObject*>());
  bindTexture(custom, "normalMap", "uUseNormalMap", source->property("normalMap").value<QObject*>());
  return custom;
}

void collect(QQuick3DObject* node, std::vector<QQuick3DObject*>& out) {
  out.push_back(node);
  for (QQuick3DObject* child : node->childItems()) collect(child, out);
}

}  // namespace

QImage makeImage(std::span<const std::uint8_t> rgba, int dimension) {
  if (dimension <= 0 || rgba.size() != static_cast<std::size_t>(dimension) * dimension * 4) return {};
  QImage image(dimension, dimension, QImage::Format_RGBA8888_Premultiplied);
  if (image.isNull()) return {};
  for (int row = 0; row < dimension; ++row) {
    std::copy_n(rgba.data() + static_cast<std::size_t>(row) * dimension * 4,
                static_cast<std::size_t>(dimension) * 4, image.scanLine(row));
  }
  return image;
}

QQuick3DObject* makeWeatheredMaterial(QQmlEngine& engine, WeatheringMaterialPreset preset, int dimension,
                                      QObject* parent) {
  const BakedPBRTextureSet set = ProceduralWeatheringBaker::bake(preset, dimension, kWeatheredMaterialSeed);
  QQuick3DObject* material = quick3d::create(engine, "PrincipledMaterial", parent);
  if (!material) return nullptr;
  material->setObjectName(QStringLiteral("nmWeathered_") +
                          QString::fromLatin1(rawValue(preset).data(), rawValue(preset).size()));
  quick3d::setEnumProperty(material, "lighting", "FragmentLighting");
  if (QQuick3DObject* albedo = makeTexture(engine, set.albedoRGBA, set.dimension, material)) {
    material->setProperty("baseColorMap", QVariant::fromValue(albedo));
  }
  if (QQuick3DObject* normal = makeTexture(engine, set.normalRGBA, set.dimension, material)) {
    material->setProperty("normalMap", QVariant::fromValue(normal));
    material->setProperty("normalStrength", kWeatheredNormalStrength);
  }
  if (QQuick3DObject* rough = makeTexture(engine, set.roughnessRGBA, set.dimension, material)) {
    material->setProperty("roughnessMap", QVariant::fromValue(rough));
    // The map holds the roughness itself; the factor multiplies it.
    material->setProperty("roughness", 1.0f);
    quick3d::setEnumProperty(material, "roughnessChannel", "R");
  }
  material->setProperty("metalness", presetConstants(preset).metalness);
  return material;
}

QQuick3DObject* applyTriplanarMicroDetail(QQmlEngine& engine, QQuick3DObject* material,
                                          WeatheringMaterialPreset preset, float strength) {
  if (!quick3d::inherits(material, "QQuick3DPrincipledMaterial")) return nullptr;
  QVariantMap modifiers = material->property(kShaderModifiersProperty).toMap();
  if (modifiers.contains(kSurfaceEntryPoint)) {
    return material->property(kMicroDetailMaterialProperty).value<QQuick3DObject*>();
  }
  modifiers.insert(kSurfaceEntryPoint, QString::fromStdString(microDetailShaderSource(preset, strength)));
  material->setProperty(kShaderModifiersProperty, modifiers);
  QQuick3DObject* custom = makeMicroDetailMaterial(engine, material, microDetailParameters(preset, strength));
  material->setProperty(kMicroDetailMaterialProperty, QVariant::fromValue(custom));
  return custom;
}

int enhanceHierarchy(QQmlEngine& engine, QQuick3DObject* root, WeatheringMaterialPreset preset,
                     float strength) {
  if (!root) return 0;
  std::vector<QQuick3DObject*> nodes;
  collect(root, nodes);
  int switched = 0;
  for (QQuick3DObject* node : nodes) {
    if (!quick3d::inherits(node, "QQuick3DModel")) continue;
    QQmlListReference list(node, "materials");
    if (!list.isValid()) continue;
    QList<QObject*> materials;
    bool changed = false;
    for (qsizetype i = 0; i < list.count(); ++i) {
      QObject* material = list.at(i);
      if (isLitPrincipledMaterial(material)) {
        if (QQuick3DObject* custom =
                applyTriplanarMicroDetail(engine, static_cast<QQuick3DObject*>(material), preset, strength)) {
          material = custom;
          changed = true;
          ++switched;
        }
      }
      materials.append(material);
    }
    if (!changed) continue;
    list.clear();
    for (QObject* material : materials) list.append(material);
  }
  return switched;
}

Vec3f ambientColorFor(const Vec3f& fill, double intensity) {
  const float scale =
      static_cast<float>(std::clamp(std::isfinite(intensity) ? intensity : 0.0, 0.0, 1000.0) / 1000.0);
  return fill * scale;
}

QQuick3DObject* replaceBounceLight(QQmlEngine& engine, QQuick3DObject* sceneRoot, const Vec3f& fill,
                                   double intensity) {
  if (!sceneRoot) return nullptr;
  const QString name = QString::fromLatin1(kBounceLightName.data(), kBounceLightName.size());
  for (QQuick3DObject* old : quick3d::childrenNamed(sceneRoot, name)) {
    old->setParentItem(nullptr);
    old->deleteLater();
  }
  // Quick 3D has no stand-alone ambient light: a directional light whose direct part is far
  // below one 8-bit step plays that part through its ambient colour. (A brightness of exactly
  // zero switches the whole light off, ambient included.)
  QQuick3DObject* light = quick3d::create(engine, "DirectionalLight", nullptr);
  if (!light) return nullptr;
  light->setObjectName(name);
  light->setProperty("brightness", kAmbientCarrierBrightness);
  light->setProperty("castsShadow", false);
  light->setProperty("ambientColor", toColor(ambientColorFor(fill, intensity)));
  light->setProperty("nmFillColor", toColor(fill));
  light->setProperty("nmIntensity", intensity);
  quick3d::attach(light, sceneRoot);
  return light;
}

QQuick3DObject* attachNeuralRadianceBounceLight(QQmlEngine& engine, QQuick3DObject* sceneRoot,
                                                const Vec3f& warmEmitter, const Vec3f& warmColor,
                                                const Vec3f& coolSkyColor, double intensity) {
  const Vec3f fill = NimbrelNeuralRadianceCache::computeSceneBounceFill(warmEmitter, warmColor, coolSkyColor,
                                                                        kBounceSamplePoint);
  return replaceBounceLight(engine, sceneRoot, fill, intensity);
}

}  // namespace nimbrel::NimbrelSceneKitRealism
