/*
 * Checks that a render profile follows from the renderer's name and an optional request, that
 * segment counts shrink with mesh detail inside fixed limits, and that the choice is described in
 * text. The tests are independent and share no state.
 */
#include "scene_math/render_profile.h"

#include <gtest/gtest.h>

#include <limits>

namespace cragline {
namespace {

TEST(RenderProfile, SoftwareRasterisersGetTheCheaperProfile) {
  struct Case {
    const char* renderer;
    const char* requested;
    const char* profile;
  };
  // A recognised request wins over the renderer's name in both directions. Otherwise the name
  // decides, whatever its letter case; an unknown request such as "ultra" falls back to it, and an
  // empty name gets quality.
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", "", "software"},
      {"softpipe", "", "software"},
      {"Gallium 0.4 on LLVMPIPE", "", "software"},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "", "quality"},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", "", "quality"},
      {"", "", "quality"},
      {"llvmpipe (LLVM 15.0.6, 256 bits)", "quality", "quality"},
      {"AMD Radeon RX 6600", "software", "software"},
      {"llvmpipe", "ultra", "software"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.renderer);
    EXPECT_EQ(chooseRenderProfile(c.renderer, c.requested).name, c.profile);
  }
  EXPECT_EQ(qualityProfile().msaaSamples, 4);
  EXPECT_EQ(qualityProfile().shadowMapSize, 2048);
  EXPECT_EQ(softwareProfile().msaaSamples, 0);
  EXPECT_LT(softwareProfile().shadowMapSize, 2048);
  EXPECT_EQ(qualityProfile().renderScale, 1.0f);
  EXPECT_LT(softwareProfile().renderScale, 1.0f);
  EXPECT_EQ(qualityProfile().meshDetail, 1.0f);
  EXPECT_LT(softwareProfile().meshDetail, 1.0f);
}

TEST(RenderProfile, ScaledSegmentsStayWithinTheirBounds) {
  struct Case {
    int full;
    float detail;
    int minimum;
    int want;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The minimum lifts small results but never past the full count: 112 x 0.01 is about 1 and
  // becomes 8, while 6 x 0.5 with minimum 12 stays 6. NaN, infinity and details above 1 give the
  // full count.
  for (const Case& c :
       {Case{176, 1.0f, 8, 176}, Case{176, 0.5f, 8, 88}, Case{36, 0.5f, 12, 18}, Case{112, 0.01f, 8, 8},
        Case{36, 0.0f, 12, 12}, Case{36, -3.0f, 12, 12}, Case{36, 2.0f, 12, 36}, Case{36, nan, 12, 36},
        Case{36, inf, 12, 36}, Case{6, 0.5f, 12, 6}}) {
    SCOPED_TRACE(::testing::Message() << c.full << " x " << c.detail << " min " << c.minimum);
    EXPECT_EQ(scaledSegments(c.full, c.detail, c.minimum), c.want);
  }
}

TEST(RenderProfile, DescriptionNamesRendererAndSettings) {
  // These strings hold the profiles' own numbers, so a changed shadow map size, scale or detail
  // must be changed here too.
  EXPECT_EQ(describeRenderProfile(softwareProfile(), "llvmpipe"),
            "cragline3d: renderer \"llvmpipe\", software profile (no multisampling, 256 shadow map, 3D at "
            "50% resolution, meshes at 35% detail)");
  EXPECT_EQ(describeRenderProfile(qualityProfile(), ""),
            "cragline3d: renderer \"unknown\", quality profile (4x multisampling, 2048 shadow map)");
}

}  // namespace
}  // namespace cragline
