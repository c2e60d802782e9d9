/*
 * Evaluates a sky phase into one rig and writes its values into the view's environment, the sun
 * light and the ambient bounce light, so all three agree. The light is found or created first,
 * then its node is turned toward the origin, and the bounce fill is computed last from the same
 * sun direction and sky colours. A missing environment or light skips its own settings without
 * stopping the rest.
 */
#include "platform/realism/filmic_sky_lighting_quick3d.h"

#include <QColor>
#include <QQuaternion>
#include <QQuick3DObject>
#include <QVector3D>
#include <algorithm>
#include <cmath>

#include "core/realism/neural_radiance_cache.h"
#include "core/realism/scene_kit_realism.h"
#include "platform/realism/quick3d_object_factory.h"
#include "platform/realism/scene_kit_realism_quick3d.h"

namespace nimbrel::NimbrelFilmicSkyLighting {
namespace {

QColor toColor(const Vec3f& c) {
  return QColor::fromRgbF(std::clamp(c.x, 0.0f, 1.0f), std::clamp(c.y, 0.0f, 1.0f),
                          std::clamp(c.z, 0.0f, 1.0f), 1.0f);
}

// Reusing the node itself or a direct child keeps repeated calls from stacking up lights when one
// is already there. If creation fails, attach ignores the null and null is returned.
QQuick3DObject* sunLightOf(QQmlEngine& engine, QQuick3DObject* sunNode) {
  if (quick3d::inherits(sunNode, "QQuick3DDirectionalLight")) return sunNode;
  for (QQuick3DObject* child : sunNode->childItems()) {
    if (quick3d::inherits(child, "QQuick3DDirectionalLight")) return child;
  }
  QQuick3DObject* light = quick3d::createKitObject(engine, QStringLiteral("FilmicSunLight"), nullptr);
  quick3d::attach(light, sunNode);
  return light;
}

}  // namespace

void lookAt(QQuick3DObject* node, const Vec3f& position, const Vec3f& target) {
  const QVector3D p(position.x, position.y, position.z);
  // Points from the target to the node, because the local +z axis must face away from what the
  // node looks at.
  const QVector3D back = p - QVector3D(target.x, target.y, target.z);
  node->setProperty("position", p);
  // When position and target coincide there is no direction to face, so the node is moved but
  // keeps its rotation.
  if (back.lengthSquared() <= 0.0f) return;
  const QVector3D dir = back.normalized();
  // An up vector almost parallel to the direction leaves the roll undefined, so a node straight
  // above or below its target uses -z as up.
  const QVector3D up = std::abs(dir.y()) > 0.999f ? QVector3D(0, 0, -1) : QVector3D(0, 1, 0);
  // fromDirection maps +z onto `dir`, so the node's forward (-z) looks at the target.
  node->setProperty("rotation", QQuaternion::fromDirection(dir, up));
}

QQuick3DObject* apply(QQmlEngine& engine, NimbrelSkyPhase phase, QObject* view3D, QQuick3DObject* sunNode,
                      QQuick3DObject* camera) {
  if (!view3D || !sunNode) return nullptr;
  const SkyDomeSHL2Rig rig = evaluate(phase);

  QObject* environment = view3D->property("environment").value<QObject*>();
  if (environment) {
    quick3d::setEnumProperty(environment, "backgroundMode", "Color");
    environment->setProperty("clearColor", toColor(rig.skyZenithRGB));
  }

  QQuick3DObject* light = sunLightOf(engine, sunNode);
  if (light) {
    light->setProperty("color", toColor(rig.sunColorRGB));
    // An intensity of 1000 in the rig becomes a brightness of 1.0.
    light->setProperty("brightness", rig.sunIntensity / 1000.0f);
    light->setProperty("castsShadow", true);
    light->setProperty("shadowFilter", 3.6f);
    quick3d::setEnumProperty(light, "shadowMapQuality", "ShadowMapQualityHigh");
  }
  // A directional light shines along its node's forward axis, so the rotation sets the light's
  // direction; the distance does not weaken it.
  lookAt(sunNode, rig.sunDirection * kSunDistance, {0, 0, 0});

  // The camera is not modified; its presence only decides whether these two environment settings
  // are written.
  if (camera && environment) {
    quick3d::setEnumProperty(environment, "tonemapMode", "TonemapModeLinear");
    environment->setProperty("aoStrength", 0.0f);
  }

  auto* sceneRoot = view3D->property("scene").value<QQuick3DObject*>();
  const Vec3f fill = NimbrelNeuralRadianceCache::computeSceneBounceFill(
      rig.sunDirection * kWarmEmitterDistance, rig.skyBounceRGB, rig.skyZenithRGB,
      NimbrelSceneKitRealism::kBounceSamplePoint);
  NimbrelSceneKitRealism::replaceBounceLight(engine, sceneRoot, fill, rig.ambientIntensity);
  return light;
}

}  // namespace nimbrel::NimbrelFilmicSkyLighting
