// Writes a sky phase into a Quick 3D scene: background colour, the sun light on its node,
// the camera's render settings and the ambient bounce light.
#pragma once

#include "core/realism/filmic_sky_lighting.h"

class QObject;
class QQmlEngine;
class QQuick3DObject;

namespace nimbrel::NimbrelFilmicSkyLighting {

// `view3D` is the View3D item (its environment and scene root are used); `sunNode` is a Node
// that carries the sun light (its first DirectionalLight child, itself when it is one, or a new
// one); `camera` is optional and, when given, switches the environment's HDR tone mapping and
// ambient occlusion off. Returns the sun light.
QQuick3DObject* apply(QQmlEngine& engine, NimbrelSkyPhase phase, QObject* view3D, QQuick3DObject* sunNode,
                      QQuick3DObject* camera = nullptr);

// A node at `position` turned so its forward (-z) axis faces `target`.
void lookAt(QQuick3DObject* node, const Vec3f& position, const Vec3f& target);

}  // namespace nimbrel::NimbrelFilmicSkyLighting
