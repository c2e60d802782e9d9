#include "scene/scene_quality.h"

#include <QtQuick3D/private/qquick3ddirectionallight_p.h>
#include <QtQuick3D/private/qquick3dsceneenvironment_p.h>

#include "scene/gl_renderer_probe.h"

namespace cragline {

const DetectedRenderProfile& detectedRenderProfile() {
  static const DetectedRenderProfile detected = [] {
    DetectedRenderProfile d;
    d.glRenderer = probeGlRenderer();
    d.profile =
        chooseRenderProfile(d.glRenderer.toStdString(), qgetenv("CRAGLINE_RENDER_PROFILE").toStdString());
    return d;
  }();
  return detected;
}

void applyEnvironmentQuality(QQuick3DSceneEnvironment* environment, const RenderProfile& profile) {
  using Env = QQuick3DSceneEnvironment;
  if (profile.msaaSamples <= 0) {
    environment->setAntialiasingMode(Env::NoAA);
    return;
  }
  environment->setAntialiasingMode(Env::MSAA);
  environment->setAntialiasingQuality(profile.msaaSamples >= 8   ? Env::VeryHigh
                                      : profile.msaaSamples >= 4 ? Env::High
                                                                 : Env::Medium);
}

void applySunShadowQuality(QQuick3DDirectionalLight* sun, const RenderProfile& profile, float softness) {
  using Light = QQuick3DAbstractLight;
  const int size = profile.shadowMapSize;
  sun->setShadowMapQuality(size >= 2048   ? Light::QSSGShadowMapQuality::ShadowMapQualityVeryHigh
                           : size >= 1024 ? Light::QSSGShadowMapQuality::ShadowMapQualityHigh
                           : size >= 512  ? Light::QSSGShadowMapQuality::ShadowMapQualityMedium
                                          : Light::QSSGShadowMapQuality::ShadowMapQualityLow);
  // The scene is in metres, so the shadow camera's range and bias are metres too.
  sun->setShadowMapFar(40.0f);
  sun->setShadowBias(0.02f);
  sun->setShadowFactor(68.0f);
  sun->setShadowFilter(softness * 2.0f);
}

float sunBrightness(float intensity) {
  return intensity / 1000.0f;
}

}  // namespace cragline
