// Cascade matrices against values worked out by hand: the light's look-at view, then the
// orthographic projection with near 0.5 and far 4.5 h, in P × V.
#include "core/gpu/cascaded_shadow_matrices.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nimbrel {
namespace {

namespace csm = CascadedShadowMatrices;

Mat4f columns(Vec4f c0, Vec4f c1, Vec4f c2, Vec4f c3) {
  Mat4f m;
  m.columns = {c0, c1, c2, c3};
  return m;
}

void expectNear(const Mat4f& actual, const Mat4f& expected) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(actual.at(r, c), expected.at(r, c), 1e-6f) << "row " << r << " column " << c;
}

// Sun straight down: the view's up vector is +z. Light eye 2h above the focus, looking down:
// x axis = (0,0,1) × (0,1,0) = (-1,0,0), y axis = (0,1,0) × (-1,0,0) = (0,0,1).
TEST(CascadedShadowMatrices, SunOverheadUsesZUp) {
  const CascadedVSMUniforms u = csm::updateCascades({0, -1, 0}, {0, 0, 0}, {0, 0, -1});
  // Near: focus (0,0,-7), h 14, eye (0,28,-7); view translation (0, 7, -28); depth range 62.5.
  expectNear(u.nearLightVP, columns({-1.0f / 14, 0, 0, 0}, {0, 0, -1.0f / 62.5f, 0}, {0, 1.0f / 14, 0, 0},
                                    {0, 7.0f / 14, 28.0f / 62.5f - 0.5f / 62.5f, 1}));
  // Far: focus (0,0,-24), h 52, eye (0,104,-24); view translation (0, 24, -104); range 233.5.
  expectNear(u.farLightVP, columns({-1.0f / 52, 0, 0, 0}, {0, 0, -1.0f / 233.5f, 0}, {0, 1.0f / 52, 0, 0},
                                   {0, 24.0f / 52, 103.5f / 233.5f, 1}));
  EXPECT_EQ(u.nearSplitDist, 14.0f);
  EXPECT_EQ(u.farSplitDist, 68.0f);
  EXPECT_EQ(u.shadowBias, 0.0018f);
  EXPECT_EQ(u.pcfRadiusTexels, 1.5f);
}

// A low sun along -z (given unnormalised) keeps +y up: the view is a pure translation.
TEST(CascadedShadowMatrices, LowSunUsesYUpAndMapsNearAndFarPlanesToDepthZeroAndOne) {
  const Mat4f vp = csm::orthoLightVP({0, 0, -2}, {17, 5, 0}, 14);
  expectNear(vp, columns({1.0f / 14, 0, 0, 0}, {0, 1.0f / 14, 0, 0}, {0, 0, -0.016f, 0},
                         {-17.0f / 14, -5.0f / 14, 0.44f, 1}));
  // The light's eye is at z = 28; near plane 0.5 in front of it, far plane 63 (4.5 × 14).
  EXPECT_NEAR(vp.transformPoint({17, 5, 27.5f}).z, 0.0f, 1e-6f);
  EXPECT_NEAR(vp.transformPoint({17, 5, 28 - 63.0f}).z, 1.0f, 1e-6f);
  EXPECT_NEAR(vp.transformPoint({17 + 14, 5 - 14, 0}).x, 1.0f, 1e-6f);
  EXPECT_NEAR(vp.transformPoint({17 + 14, 5 - 14, 0}).y, -1.0f, 1e-6f);
  // Same matrix through the cascades: camera 7 m behind that focus, looking along +x.
  EXPECT_EQ(csm::updateCascades({0, 0, -2}, {10, 5, 0}, {1, 0, 0}).nearLightVP, vp);
}

// Where the up vector switches: |L.y| just below and just above 0.95 both give finite
// matrices, and the steep one is built on z-up (its view x axis has no z component).
TEST(CascadedShadowMatrices, UpVectorSwitchesAboveSteepness095) {
  const Mat4f shallow = csm::orthoLightVP({0.3f, -1, 0.2f}, {0, 0, 0}, 14);  // |L.y| = 0.941
  const Mat4f steep = csm::orthoLightVP({0.1f, -1, 0.1f}, {0, 0, 0}, 14);    // |L.y| = 0.990
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_TRUE(std::isfinite(shallow.at(r, c)));
      EXPECT_TRUE(std::isfinite(steep.at(r, c)));
    }
  }
  EXPECT_NEAR(steep.at(0, 2), 0.0f, 1e-7f) << "z-up: the view x axis is (0,0,1) × z, with no z part";
  EXPECT_NEAR(shallow.at(0, 1), 0.0f, 1e-7f) << "y-up: the view x axis is (0,1,0) × z, with no y part";
}

}  // namespace
}  // namespace nimbrel
