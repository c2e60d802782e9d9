// The render profile this machine runs with, for the scene's QML: multisampling, the sun's
// shadow map, the 3D view's resolution and the procedural meshes' tessellation follow it
// (see render_profile.h). The content of the scene is the same under every profile.
//   SceneQuality.msaaSamples, SceneQuality.shadowMapSize, SceneQuality.renderScale,
//   SceneQuality.meshDetail, SceneQuality.segments(36, 12)
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

#include "scene_math/render_profile.h"

namespace cragline {

struct DetectedRenderProfile {
  RenderProfile profile;
  QString glRenderer;
};

// The profile for this machine: the OpenGL renderer probed once per process, overridden by
// CRAGLINE_RENDER_PROFILE=quality|software.
const DetectedRenderProfile& detectedRenderProfile();

class SceneQuality : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // "quality" or "software".
  Q_PROPERTY(QString name READ name CONSTANT)
  // Multisampling samples per pixel; 0 turns it off.
  Q_PROPERTY(int msaaSamples READ msaaSamples CONSTANT)
  // The sun's shadow map, texels per side.
  Q_PROPERTY(int shadowMapSize READ shadowMapSize CONSTANT)
  // Fraction of the window's resolution the 3D view renders at.
  Q_PROPERTY(double renderScale READ renderScale CONSTANT)
  // Fraction of the full tessellation for the large procedural meshes.
  Q_PROPERTY(double meshDetail READ meshDetail CONSTANT)

 public:
  explicit SceneQuality(QObject* parent = nullptr);

  QString name() const { return QString::fromStdString(profile_.name); }
  int msaaSamples() const { return profile_.msaaSamples; }
  int shadowMapSize() const { return profile_.shadowMapSize; }
  double renderScale() const { return profile_.renderScale; }
  double meshDetail() const { return profile_.meshDetail; }

  // A mesh's segment count under this profile: `full` scaled by the mesh detail, never below
  // `minimum`.
  Q_INVOKABLE int segments(int full, int minimum) const;

 private:
  RenderProfile profile_;
};

}  // namespace cragline
