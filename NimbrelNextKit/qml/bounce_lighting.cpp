/*
 * Converts between Qt's vector and colour types and the core's Vec3f, leaving the lighting
 * calculations to the core; it keeps no state between calls.
 */
#include "bounce_lighting.h"

#include <algorithm>
#include <cmath>

#include "core/realism/neural_radiance_cache.h"
#include "core/realism/scene_kit_realism.h"

namespace nimbrel {
namespace {

Vec3f toVec(const QVector3D& v) {
  return {v.x(), v.y(), v.z()};
}

// Clamping alone would let NaN through, so non-finite values become 0 first: infinity gives 0, not
// 1, while 1.3 gives 1.
float unit(float v) {
  return std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f);
}

}  // namespace

QVector3D NimbrelBounceLighting::fill(const QVector3D& warmEmitter, const QVector3D& warmColor,
                                      const QVector3D& coolSkyColor) const {
  const Vec3f f = NimbrelNeuralRadianceCache::computeSceneBounceFill(
      toVec(warmEmitter), toVec(warmColor), toVec(coolSkyColor), NimbrelSceneKitRealism::kBounceSamplePoint);
  return {f.x, f.y, f.z};
}

QColor NimbrelBounceLighting::ambientColor(const QVector3D& fill, double intensity) const {
  const Vec3f c = NimbrelSceneKitRealism::ambientColorFor(toVec(fill), intensity);
  return QColor::fromRgbF(unit(c.x), unit(c.y), unit(c.z), 1.0f);
}

}  // namespace nimbrel
