/*
 * Checks that the atlas is refused without a device, has a 2048 by 1024 depth texture, starts from
 * fixed default uniforms and keeps the result of its last cascade update.
 */
#include "platform/gpu/cascaded_virtual_shadow_atlas.h"

#include <gtest/gtest.h>

#include "gpu_test_device.h"

namespace nimbrel {
namespace {

using CascadedVirtualShadowAtlasTest = testing::GpuTest;

TEST_F(CascadedVirtualShadowAtlasTest, AtlasIsADepthTextureAndTheCascadesAreKept) {
  EXPECT_EQ(CascadedVirtualShadowAtlas::create(nullptr), nullptr);
  auto atlas = CascadedVirtualShadowAtlas::create(device_);
  ASSERT_TRUE(atlas);
  ASSERT_TRUE(atlas->atlasTexture());
  EXPECT_EQ(atlas->atlasTexture()->format(), VK_FORMAT_D32_SFLOAT);
  EXPECT_EQ(atlas->atlasTexture()->width(), 2048u);
  EXPECT_EQ(atlas->atlasTexture()->height(), 1024u);

  // Taken before the first update, so these are the defaults.
  const CascadedVSMUniforms start = atlas->lastUniforms();
  EXPECT_EQ(start.nearLightVP, Mat4f::identity());
  EXPECT_EQ(start.farLightVP, Mat4f::identity());
  EXPECT_EQ(start.nearSplitDist, 14.0f);
  EXPECT_EQ(start.farSplitDist, 68.0f);
  EXPECT_EQ(start.shadowBias, 0.0018f);
  EXPECT_EQ(start.pcfRadiusTexels, 1.5f);

  const CascadedVSMUniforms u = atlas->updateCascades({0.3f, -1, 0.2f}, {1, 2, 3}, {0, 0, -1});
  EXPECT_EQ(u, CascadedShadowMatrices::updateCascades({0.3f, -1, 0.2f}, {1, 2, 3}, {0, 0, -1}));
  EXPECT_EQ(atlas->lastUniforms(), u);
  // Identity is the starting value, so this rules out that the equalities above merely compared
  // two untouched defaults.
  EXPECT_NE(u.nearLightVP, Mat4f::identity());
}

}  // namespace
}  // namespace nimbrel
