// Light view-projection matrices of the two sun-shadow cascades that follow the camera: a near
// cascade 28 m across centred 7 m ahead, a far one 104 m across centred 24 m ahead. Pure maths.
#pragma once

#include "core/util/mat4.h"
#include "core/util/vec.h"

namespace nimbrel {

struct CascadedVSMUniforms {
  Mat4f nearLightVP;
  Mat4f farLightVP;
  float nearSplitDist = 14;
  float farSplitDist = 68;
  float shadowBias = 0.0018f;
  float pcfRadiusTexels = 1.5f;

  friend bool operator==(const CascadedVSMUniforms&, const CascadedVSMUniforms&) = default;
};

namespace CascadedShadowMatrices {

// Orthographic light view-projection over a square of half-width `halfExtent` around `focus`,
// looking along `sunDir` from 2 × halfExtent behind the focus; depth 0 at 0.5 m in front of the
// light's eye and 1 at 4.5 × halfExtent. A zero or non-finite `sunDir` gives non-finite entries.
Mat4f orthoLightVP(const Vec3f& sunDir, const Vec3f& focus, float halfExtent);

// Both cascades for a camera at `cameraPos` looking along `cameraForward` (not normalised here).
CascadedVSMUniforms updateCascades(const Vec3f& sunDir, const Vec3f& cameraPos, const Vec3f& cameraForward);

}  // namespace CascadedShadowMatrices

}  // namespace nimbrel
