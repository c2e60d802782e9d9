/*
 * Builds each light matrix by backing an eye away from the focus along the normalised light
 * direction, then multiplying an orthographic projection by the resulting view. Both cascades
 * share this routine and differ only in centre and extent.
 */
#include "core/gpu/cascaded_shadow_matrices.h"

#include <cmath>

#include "core/companion/nimbrel_spatial_ecosystem.h"

namespace nimbrel::CascadedShadowMatrices {

Mat4f orthoLightVP(const Vec3f& sunDir, const Vec3f& focus, float halfExtent) {
  const float h = halfExtent;
  const Vec3f L = sunDir * (1.0f / std::sqrt(dot(sunDir, sunDir)));
  const Vec3f eye = focus - L * (2.0f * h);
  // Looking straight down (or up) the y axis, y cannot be the up vector.
  const Vec3f up = std::fabs(L.y) > 0.95f ? Vec3f{0, 0, 1} : Vec3f{0, 1, 0};
  const Mat4f view = NimbrelSpatialEcosystem::lookAtMatrix(eye, focus, up);

  // Depth at distance d from the eye is (d - 0.5) / depthRange. For h = 14 the range is 62.5, so
  // the focus, 28 away, lands at 27.5 / 62.5 = 0.44. The range is positive only when h exceeds
  // 1/9.
  const float depthRange = 4.5f * h - 0.5f;
  Mat4f projection;
  projection.columns[0] = {1.0f / h, 0, 0, 0};
  projection.columns[1] = {0, 1.0f / h, 0, 0};
  projection.columns[2] = {0, 0, -1.0f / depthRange, 0};
  projection.columns[3] = {0, 0, -0.5f / depthRange, 1};
  return projection * view;
}

CascadedVSMUniforms updateCascades(const Vec3f& sunDir, const Vec3f& cameraPos, const Vec3f& cameraForward) {
  CascadedVSMUniforms u;
  u.nearLightVP = orthoLightVP(sunDir, cameraPos + 7.0f * cameraForward, 14.0f);
  u.farLightVP = orthoLightVP(sunDir, cameraPos + 24.0f * cameraForward, 52.0f);
  return u;
}

}  // namespace nimbrel::CascadedShadowMatrices
