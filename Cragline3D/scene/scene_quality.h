// How the scene's lighting numbers and render cost settings map onto Qt Quick 3D.
#pragma once

#include <QString>

#include "scene/render_profile.h"

class QQuick3DSceneEnvironment;
class QQuick3DDirectionalLight;

namespace cragline {

struct DetectedRenderProfile {
  RenderProfile profile;
  QString glRenderer;
};

// The profile for this machine: the OpenGL renderer probed once per process, overridden by
// CRAGLINE_RENDER_PROFILE=quality|software.
const DetectedRenderProfile& detectedRenderProfile();
inline RenderProfile machineRenderProfile() {
  return detectedRenderProfile().profile;
}

// Multisampling: 4x (high) with the quality profile, none with the software one.
void applyEnvironmentQuality(QQuick3DSceneEnvironment* environment, const RenderProfile& profile);
// Shadow map size from the profile; `softness` is the shadow radius in the original's units.
void applySunShadowQuality(QQuick3DDirectionalLight* sun, const RenderProfile& profile, float softness);

// A physically based light intensity (1000 for full strength) as a Qt Quick 3D brightness;
// the kit maps its ambient bounce the same way.
float sunBrightness(float intensity);

}  // namespace cragline
