/*
 * Turns existing Quick 3D scenes into their weathered look by creating kit objects at run time and
 * wiring them in through QObject properties. Enhancement flows from the tree walk in
 * enhanceHierarchy, through applyTriplanarMicroDetail for each lit material, to a custom material
 * that takes over the model's slot. The functions keep no state of their own: what has been done
 * is remembered in dynamic properties on the source material and, for the bounce light, in the
 * name of a scene child. Repeat calls look there first, so they reuse or replace instead of piling
 * up.
 */
#include "platform/realism/scene_kit_realism_quick3d.h"

#include <QMetaEnum>
#include <QQmlEngine>
#include <QQmlListReference>
#include <QQuick3DObject>
#include <QVariantMap>
#include <QVector3D>
#include <algorithm>
#include <vector>

#include "core/realism/neural_radiance_cache.h"
#include "platform/realism/quick3d_object_factory.h"

namespace nimbrel::NimbrelSceneKitRealism {
namespace {

// Reads the lighting mode through the meta-object and compares its key by name, so the concrete
// material class is not needed here. A value without a key yields null and counts as not lit.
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

// Colour, roughness, metalness and normal strength are read from the source once, at creation;
// later changes to the source are not carried over here. Being owned below the source, the result
// is destroyed along with it.
QQuick3DObject* makeMicroDetailMaterial(QQmlEngine& engine, QQuick3DObject* source,
                                        const MicroDetailParameters& p) {
  // Owned through a plain QObject under the source material: a Quick 3D material directly
  // under another one renders black.
  auto* keeper = new QObject(source);
  keeper->setObjectName(QStringLiteral("nmMicroDetailKeeper"));
  QQuick3DObject* custom = quick3d::createKitObject(
      engine, QStringLiteral("MicroDetailMaterial"), keeper,
      {{QStringLiteral("objectName"), source->objectName().isEmpty()
                                          ? QStringLiteral("nmMicroDetail")
                                          : source->objectName() + QStringLiteral("MicroDetail")},
       {QStringLiteral("uFrequency"), p.frequency},
       {QStringLiteral("uFrequencyZ"), p.frequencyZ},
       {QStringLiteral("uFrequencyDiag"), p.frequencyDiag},
       {QStringLiteral("uFrequencyDiagZ"), p.frequencyDiagZ},
       {QStringLiteral("uCavityDepth"), p.cavityDepth},
       {QStringLiteral("uCavityLift"), p.cavityLift},
       {QStringLiteral("uStrength"), p.strength},
       {QStringLiteral("uRoughnessSpread"), p.roughnessSpread},
       {QStringLiteral("uBaseColor"), source->property("baseColor")},
       {QStringLiteral("uRoughness"), source->property("roughness")},
       {QStringLiteral("uMetalness"), source->property("metalness")},
       {QStringLiteral("uNormalStrength"), source->property("normalStrength")}});
  if (!custom) return nullptr;
  bindTexture(custom, "baseColorMap", "uUseBaseColorMap", source->property("baseColorMap").value<QObject*>());
  bindTexture(custom, "roughnessMap", "uUseRoughnessMap", source->property("roughnessMap").value<QObject*>());
  bindTexture(custom, "normalMap", "uUseNormalMap", source->property("normalMap").value<QObject*>());
  return custom;
}

// Depth first, parent before children. The node is dereferenced unchecked, so callers must pass a
// non-null one.
void collect(QQuick3DObject* node, std::vector<QQuick3DObject*>& out) {
  out.push_back(node);
  for (QQuick3DObject* child : node->childItems()) collect(child, out);
}

}  // namespace

QImage makeImage(std::span<const std::uint8_t> rgba, int dimension) {
  // The product is widened to size_t before multiplying, so a large dimension cannot overflow int.
  // A dimension of 2 needs exactly 2 * 2 * 4 = 16 bytes.
  if (dimension <= 0 || rgba.size() != static_cast<std::size_t>(dimension) * dimension * 4) return {};
  QImage image(dimension, dimension, QImage::Format_RGBA8888_Premultiplied);
  if (image.isNull()) return {};
  for (int row = 0; row < dimension; ++row) {
    // Source rows are tightly packed: with dimension 64, row 3 starts at byte 3 * 64 * 4 = 768.
    // Going through scanLine leaves the destination's row stride to QImage.
    std::copy_n(rgba.data() + static_cast<std::size_t>(row) * dimension * 4,
                static_cast<std::size_t>(dimension) * 4, image.scanLine(row));
  }
  return image;
}

QQuick3DObject* makeWeatheredMaterial(QQmlEngine& engine, WeatheringMaterialPreset preset, int dimension,
                                      QObject* parent) {
  // A string_view need not end in a null character, so its length is passed along with the
  // pointer.
  const std::string_view raw = rawValue(preset);
  return quick3d::createKitObject(engine, QStringLiteral("WeatheredMaterial"), parent,
                                  {{QStringLiteral("preset"), QString::fromLatin1(raw.data(), raw.size())},
                                   {QStringLiteral("dimension"), dimension}});
}

QQuick3DObject* applyTriplanarMicroDetail(QQmlEngine& engine, QQuick3DObject* material,
                                          WeatheringMaterialPreset preset, float strength) {
  if (!quick3d::inherits(material, "QQuick3DPrincipledMaterial")) return nullptr;
  QVariantMap modifiers = material->property(kShaderModifiersProperty).toMap();
  // The surface entry marks a material as already handled, so the preset and strength of a later
  // call have no effect. If other code put that entry there, no custom material is stored and the
  // result is null, which makes enhanceHierarchy keep the original in its slot.
  if (modifiers.contains(kSurfaceEntryPoint)) {
    return material->property(kMicroDetailMaterialProperty).value<QQuick3DObject*>();
  }
  modifiers.insert(kSurfaceEntryPoint, QString::fromStdString(microDetailShaderSource(preset, strength)));
  // toMap() gave a copy, so the extended map must be written back; entries for other entry points
  // survive.
  material->setProperty(kShaderModifiersProperty, modifiers);
  QQuick3DObject* custom = makeMicroDetailMaterial(engine, material, microDetailParameters(preset, strength));
  material->setProperty(kMicroDetailMaterialProperty, QVariant::fromValue(custom));
  return custom;
}

int enhanceHierarchy(QQmlEngine& engine, QQuick3DObject* root, WeatheringMaterialPreset preset,
                     float strength) {
  if (!root) return 0;
  std::vector<QQuick3DObject*> nodes;
  // The node list is gathered before any material is touched, so the loop below works on a fixed
  // snapshot of the tree.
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
        // The cast relies on isLitPrincipledMaterial having just confirmed the type. A material
        // shared by two models gets one custom material, returned again for the second model, yet
        // counts as two switched slots. A second run finds custom materials in those slots and
        // skips them.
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
    // The list is rebuilt whole, unchanged entries included, because a material's position decides
    // which part of the mesh it covers.
    list.clear();
    for (QObject* material : materials) list.append(material);
  }
  return switched;
}

QQuick3DObject* replaceBounceLight(QQmlEngine& engine, QQuick3DObject* sceneRoot, const Vec3f& fill,
                                   double intensity) {
  if (!sceneRoot) return nullptr;
  const QString name = QString::fromLatin1(kBounceLightName.data(), kBounceLightName.size());
  for (QQuick3DObject* old : quick3d::childrenNamed(sceneRoot, name)) {
    // Detaching takes the old light out of the scene at once, while deleteLater waits for the
    // event loop; without this step both lights could shine together for a while.
    old->setParentItem(nullptr);
    old->deleteLater();
  }
  // No objectName is passed, so finding this light on the next call depends on the component
  // naming itself kBounceLightName.
  QQuick3DObject* light =
      quick3d::createKitObject(engine, QStringLiteral("NeuralBounceLight"), nullptr,
                               {{QStringLiteral("fill"), QVector3D(fill.x, fill.y, fill.z)},
                                {QStringLiteral("intensity"), intensity}});
  quick3d::attach(light, sceneRoot);
  return light;
}

QQuick3DObject* attachNeuralRadianceBounceLight(QQmlEngine& engine, QQuick3DObject* sceneRoot,
                                                const Vec3f& warmEmitter, const Vec3f& warmColor,
                                                const Vec3f& coolSkyColor, double intensity) {
  // The fill is computed once for a single fixed point, so the light does not follow later changes
  // of the emitter or sky colours until this is called again.
  const Vec3f fill = NimbrelNeuralRadianceCache::computeSceneBounceFill(warmEmitter, warmColor, coolSkyColor,
                                                                        kBounceSamplePoint);
  return replaceBounceLight(engine, sceneRoot, fill, intensity);
}

}  // namespace nimbrel::NimbrelSceneKitRealism
