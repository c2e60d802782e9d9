/*
 * Checks the view matrices, tabletop rig and project text built for the companion targets.
 * lookAtMatrix is tested alone first, because the rig's eye views rest on the same kind of matrix.
 * The rig is then checked directly and again inside the spec from buildUniversalSpec, which must
 * equal a rig built from fixed eye positions and the given scale. Matrices are stored by columns
 * and read with at(row, column), so a translation sits in column 3.
 */
#include "core/companion/nimbrel_spatial_ecosystem.h"

#include <gtest/gtest.h>

namespace {

using namespace nimbrel;
namespace eco = NimbrelSpatialEcosystem;

// Compares element by element within a tolerance and names the row and column that differ.
void expectNear(const Mat4f& actual, const Mat4f& expected, float tol = 1e-6f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(actual.at(r, c), expected.at(r, c), tol) << "row " << r << " col " << c;
}

TEST(NimbrelSpatialEcosystem, LookAtDownNegativeZIsIdentityRotation) {
  // The eye already looks along negative Z with Y up, so no rotation remains and the view just
  // moves the world by -5 in z.
  expectNear(eco::lookAtMatrix({0, 0, 5}, {0, 0, 0}, {0, 1, 0}), Mat4f::translation({0, 0, -5}));
}

TEST(NimbrelSpatialEcosystem, LookAtMapsEyeToOriginAndCenterOntoNegativeZ) {
  const Vec3f eye{3, 2, -1}, center{-1, 0.5f, 4};
  const Mat4f view = eco::lookAtMatrix(eye, center, {0, 1, 0});
  const Vec3f e = view.transformPoint(eye);
  EXPECT_NEAR(length(e), 0.0f, 1e-5f);
  const Vec3f c = view.transformPoint(center);
  EXPECT_NEAR(c.x, 0.0f, 1e-5f);
  EXPECT_NEAR(c.y, 0.0f, 1e-5f);
  // The centre lies straight ahead, so it ends up on the negative Z axis at its distance from the
  // eye: the square root of 16 + 2.25 + 25, about 6.58.
  EXPECT_NEAR(c.z, -length(eye - center), 1e-5f);
}

TEST(NimbrelSpatialEcosystem, TabletopRigEyesAreParallelAndModelScalesThenTranslates) {
  const auto rig = eco::makeVisionOSTabletopRig({0.5f, 1.6f, 2}, {0.5f, 0.8f, 0}, 0.064f, 0.25f);
  EXPECT_EQ(rig.ipdMeters, 0.064f);
  EXPECT_EQ(rig.scaleRatio, 0.25f);
  // Parallel eyes share one rotation and differ only by the eye offset.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(rig.leftEyeView.at(r, c), rig.rightEyeView.at(r, c));
  // An eye further left sees the world shifted to the right, so left minus right is the full eye
  // distance and positive.
  EXPECT_NEAR(rig.leftEyeView.at(0, 3) - rig.rightEyeView.at(0, 3), 0.064f, 1e-6f);
  Mat4f model;
  // The target position stands unscaled in the last column, which means scaling comes before
  // translation. A model point at x = 4 lands at 4 * 0.25 + 0.5 = 1.5.
  model.columns = {Vec4f{0.25f, 0, 0, 0}, Vec4f{0, 0.25f, 0, 0}, Vec4f{0, 0, 0.25f, 0},
                   Vec4f{0.5f, 0.8f, 0, 1}};
  EXPECT_EQ(rig.tabletopModelMatrix, model);
}

TEST(NimbrelSpatialEcosystem, UniversalSpecRigAndProfile) {
  const auto spec = eco::buildUniversalSpec("Cragline", "com.nimbrel.cragline", 0.1f);
  EXPECT_EQ(spec.supportedTargets, allAppleEcosystemTargets());
  // The size has to be right before index 4 is read below.
  ASSERT_EQ(spec.supportedTargets.size(), 5u);
  EXPECT_EQ(rawValue(spec.supportedTargets[4]), "visionOSSpatialTabletop");
  EXPECT_EQ(spec.tvOSProfile, (TVOSLivingRoomProfile{3840, 2160, 90, 60, true, 60}));
  const auto& m = spec.visionOSStereoRig.tabletopModelMatrix;
  EXPECT_EQ(m.at(0, 0), 0.1f);
  EXPECT_EQ(m.at(1, 1), 0.1f);
  EXPECT_EQ(m.at(2, 2), 0.1f);
  EXPECT_EQ(m.at(3, 3), 1.0f);
  EXPECT_EQ(m.columns[3], (Vec4f{0, 0, 0, 1}));
  // The scale is the one rig value taken from the caller here; eye position, target and eye
  // distance are fixed.
  EXPECT_EQ(spec.visionOSStereoRig, eco::makeVisionOSTabletopRig({0, 0.85f, 1.15f}, {0, 0, 0}, 0.063f, 0.1f));
}

TEST(NimbrelSpatialEcosystem, CompanionYamlLineByLine) {
  const auto spec = eco::buildUniversalSpec("Crag: \"Line\"", "com.x.y", 1);
  // The whole text is pinned, including indentation, the blank line between the two targets and
  // the absence of a final line break. The bundle identifier is extended with .tv for one target
  // and .vision for the other.
  const std::string expected =
      "# One-Codebase Companion Targets (tvOS Living-Room Console + visionOS Spatial Tabletop)\n"
      "targets:\n"
      "  Crag: \"Line\"TV:\n"
      "    type: application\n"
      "    platform: tvOS\n"
      "    deploymentTarget: \"18.0\"\n"
      "    sources:\n"
      "      - path: Sources\n"
      "      - path: Resources/Assets.xcassets\n"
      "    settings:\n"
      "      base:\n"
      "        PRODUCT_BUNDLE_IDENTIFIER: com.x.y.tv\n"
      "        SUPPORTS_GAME_CONTROLLER: YES\n"
      "        SWIFT_VERSION: \"6.0\"\n"
      "    dependencies:\n"
      "      - package: NimbrelNextKit\n"
      "        product: NimbrelNextKit\n"
      "\n"
      "  Crag: \"Line\"Vision:\n"
      "    type: application\n"
      "    platform: visionOS\n"
      "    deploymentTarget: \"2.0\"\n"
      "    sources:\n"
      "      - path: Sources\n"
      "      - path: Resources/Assets.xcassets\n"
      "    settings:\n"
      "      base:\n"
      "        PRODUCT_BUNDLE_IDENTIFIER: com.x.y.vision\n"
      "        SPATIAL_TABLETOP_MODE: YES\n"
      "        SWIFT_VERSION: \"6.0\"\n"
      "    dependencies:\n"
      "      - package: NimbrelNextKit\n"
      "        product: NimbrelNextKit";
  EXPECT_EQ(spec.companionXcodeGenYAML, expected);
}

TEST(AppleEcosystemTarget, RawValuesRoundTrip) {
  // A name shared by two targets would break this round trip, so it also shows that the names are
  // distinct.
  for (auto t : allAppleEcosystemTargets()) EXPECT_EQ(appleEcosystemTargetFromRaw(rawValue(t)), t);
  // Lookup is case-sensitive, and an unknown or empty name gives no target instead of a default.
  EXPECT_FALSE(appleEcosystemTargetFromRaw("tvos"));
  EXPECT_FALSE(appleEcosystemTargetFromRaw(""));
}

}  // namespace
