// The realism enhancer on Qt Quick 3D: weathered physically based materials from baked
// texture sets, the world-space micro detail, and the colour-matched ambient bounce light.
// The objects are the kit module's components (WeatheredMaterial, MicroDetailMaterial,
// NeuralBounceLight), made at run time; a scene declared in QML uses those components
// directly. Call on the thread that owns the scene (the GUI thread). The engine is the one the
// scene's View3D was made with (qmlEngine(view3D)); the objects returned are Quick 3D objects
// to cast with qobject_cast where a concrete type is needed.
//
// A Quick 3D fact these rely on: a material whose QObject parent is another material renders
// black, so materials are never parented under each other here.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <span>

#include "core/realism/scene_kit_realism.h"
#include "core/realism/weathering_material_preset.h"
#include "core/util/vec.h"

class QQmlEngine;
class QQuick3DObject;

namespace nimbrel::NimbrelSceneKitRealism {

// Row-major RGBA8 bytes as a dimension x dimension image (a copy); a null image when the byte
// count is not 4 x dimension^2 or the dimension is not positive.
QImage makeImage(std::span<const std::uint8_t> rgba, int dimension);

// A WeatheredMaterial: a PrincipledMaterial whose base colour, normal and roughness maps are
// the preset's baked bytes (seed 4301), normal strength 0.85 and the preset's metalness.
// `parent` owns it.
QQuick3DObject* makeWeatheredMaterial(QQmlEngine& engine, WeatheringMaterialPreset preset, int dimension,
                                      QObject* parent = nullptr);

// Dynamic property holding the material's shader modifiers (QVariantMap, entry point ->
// source); the surface entry is kSurfaceEntryPoint.
inline constexpr char kShaderModifiersProperty[] = "nmShaderModifiers";
inline constexpr char kSurfaceEntryPoint[] = "surface";
// Dynamic property holding the CustomMaterial that renders a material with its micro detail.
inline constexpr char kMicroDetailMaterialProperty[] = "nmMicroDetailMaterial";

// Records the micro-detail source as the material's surface modifier unless it already has one
// (the first one wins) and returns the CustomMaterial that renders the material with that
// detail: the same base colour, maps, roughness and metalness, darkened and roughened by the
// recorded pattern's numbers. Returns the existing one on repeat calls; null when `material`
// is not a PrincipledMaterial.
QQuick3DObject* applyTriplanarMicroDetail(QQmlEngine& engine, QQuick3DObject* material,
                                          WeatheringMaterialPreset preset, float strength);

// Visits `root` and its descendants; every lit PrincipledMaterial on a Model gets the micro
// detail and is replaced on that model by its CustomMaterial. Unlit materials and other
// material types are left alone. Returns how many material slots were switched.
int enhanceHierarchy(QQmlEngine& engine, QQuick3DObject* root, WeatheringMaterialPreset preset,
                     float strength);

// Replaces the direct child of `sceneRoot` named "nmNeuralBounceGI" with a new NeuralBounceLight
// of that name that adds `fill` at `intensity` (1000 = full strength) as ambient light, and
// returns it.
QQuick3DObject* replaceBounceLight(QQmlEngine& engine, QQuick3DObject* sceneRoot, const Vec3f& fill,
                                   double intensity);

// The fill colour from the radiance cache (sample point (0, 1.4, 0)) as the scene's bounce
// light; calling again replaces the light instead of adding a second one.
QQuick3DObject* attachNeuralRadianceBounceLight(QQmlEngine& engine, QQuick3DObject* sceneRoot,
                                                const Vec3f& warmEmitter, const Vec3f& warmColor,
                                                const Vec3f& coolSkyColor, double intensity);

}  // namespace nimbrel::NimbrelSceneKitRealism
