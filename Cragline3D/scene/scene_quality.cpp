/*
 * Picks the render profile from the probed OpenGL renderer and an environment variable, and serves
 * it to QML.
 */
#include "scene/scene_quality.h"

#include "scene/gl_renderer_probe.h"

namespace cragline {

const DetectedRenderProfile& detectedRenderProfile() {
  // Initialised on the first call only, so later changes to the environment variable have no
  // effect.
  static const DetectedRenderProfile detected = [] {
    DetectedRenderProfile d;
    d.glRenderer = probeGlRenderer();
    d.profile =
        chooseRenderProfile(d.glRenderer.toStdString(), qgetenv("CRAGLINE_RENDER_PROFILE").toStdString());
    return d;
  }();
  return detected;
}

SceneQuality::SceneQuality(QObject* parent) : QObject(parent), profile_(detectedRenderProfile().profile) {}

int SceneQuality::segments(int full, int minimum) const {
  return scaledSegments(full, profile_.meshDetail, minimum);
}

}  // namespace cragline
