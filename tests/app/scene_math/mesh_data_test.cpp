#include "scene_math/mesh_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "core/realism/procedural_weathering_baker.h"
#include "scene_math/cliff_face_mesh.h"

namespace cragline {
namespace {

using nimbrel::Vec3f;

// Every triangle must face the way its vertex normals point (front faces are counter-clockwise),
// or the renderer culls the outside of the shape; indices must stay in range.
void expectWellFormed(const MeshData& mesh) {
  ASSERT_FALSE(mesh.vertices.empty());
  ASSERT_EQ(mesh.indices.size() % 3, 0u);
  int inverted = 0, degenerate = 0;
  for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
    for (int k = 0; k < 3; ++k) ASSERT_LT(mesh.indices[t + k], mesh.vertices.size());
    const MeshVertex &a = mesh.vertices[mesh.indices[t]], &b = mesh.vertices[mesh.indices[t + 1]],
                     &c = mesh.vertices[mesh.indices[t + 2]];
    const Vec3f face = nimbrel::cross(b.position - a.position, c.position - a.position);
    if (nimbrel::length(face) < 1e-10f) {
      ++degenerate;  // collapsed triangles at poles are harmless
      continue;
    }
    if (nimbrel::dot(face, a.normal + b.normal + c.normal) <= 0.0f) ++inverted;
  }
  EXPECT_EQ(inverted, 0);
  EXPECT_LT(degenerate, static_cast<int>(mesh.indices.size() / 3));
  for (const MeshVertex& v : mesh.vertices) {
    ASSERT_NEAR(nimbrel::length(v.normal), 1.0f, 1e-3f);
    ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z));
  }
}

TEST(MeshData, BuildersProduceOutwardFacingShapes) {
  const MeshPlacement tilted{{0.3f, -1.0f, 2.0f}, eulerXYZ(0.4f, 1.1f, -0.3f), {1.0f, 0.7f, 1.3f}};
  const std::pair<std::string, std::function<void(MeshData&)>> shapes[] = {
      {"torus", [](MeshData& m) { appendTorus(m, 0.08f, 0.02f, 40, 14); }},
      {"cylinder", [](MeshData& m) { appendCylinder(m, 0.024f, 1.0f, 12); }},
      {"capsule", [](MeshData& m) { appendCapsule(m, 0.07f, 0.3f, 14); }},
      {"rounded box",
       [](MeshData& m) {
         appendRoundedBox(m, {0.3f, 0.2f, 0.24f}, 0.035f);
       }},
      {"sharp box",
       [](MeshData& m) {
         appendRoundedBox(m, {0.3f, 0.2f, 0.24f}, 0.0f);
       }},
      {"sphere", [](MeshData& m) { appendSphere(m, 1.4f, 36); }},
      {"dome", [](MeshData& m) { appendSphere(m, 0.12f, 24, 1.75f); }},
      {"placed box",
       [&](MeshData& m) {
         appendRoundedBox(m, {0.1f, 0.2f, 0.3f}, 0.03f, tilted);
       }},
      {"placed capsule", [&](MeshData& m) { appendCapsule(m, 0.05f, 0.2f, 12, tilted); }},
  };
  for (const auto& [name, build] : shapes) {
    SCOPED_TRACE(name);
    MeshData mesh;
    build(mesh);
    expectWellFormed(mesh);
  }
}

TEST(MeshData, SizesMatchTheirArguments) {
  MeshData torus;
  appendTorus(torus, 0.08f, 0.02f, 40, 14);
  EXPECT_NEAR(torus.boundsMax().x, 0.1f, 1e-5f);
  EXPECT_NEAR(torus.boundsMax().y, 0.02f, 1e-3f);
  MeshData link;
  appendCylinder(link, 0.024f, 1.0f, 12);
  EXPECT_NEAR(link.boundsMin().y, -0.5f, 1e-6f);
  EXPECT_NEAR(link.boundsMax().y, 0.5f, 1e-6f);
  EXPECT_NEAR(link.boundsMax().z, 0.024f, 1e-6f);
  MeshData box;
  appendRoundedBox(box, {0.3f, 0.2f, 0.24f}, 0.05f);
  EXPECT_NEAR(box.boundsMax().x, 0.3f, 1e-5f);
  EXPECT_NEAR(box.boundsMin().y, -0.2f, 1e-5f);
  // A chamfer larger than the box is limited to the smallest half extent.
  MeshData tiny;
  appendRoundedBox(tiny, {0.05f, 0.02f, 0.05f}, 1.0f);
  EXPECT_NEAR(tiny.boundsMax().y, 0.02f, 1e-5f);
}

TEST(CliffFace, FacesTheCameraAndLeavesRoomForTheRoute) {
  const CliffNoise noise = &nimbrel::ProceduralWeatheringBaker::valueNoise;
  const MeshData face = makeCliffFace(CliffFaceSpec{}, noise);
  expectWellFormed(face);
  // The climbing face (around the route, in front of the back wall) faces the camera.
  int onFace = 0, towardCamera = 0;
  for (const MeshVertex& v : face.vertices) {
    if (std::fabs(v.position.x) > 3.0f || v.position.y < 0.0f || v.position.y > 4.5f || v.position.z < -0.8f)
      continue;
    ++onFace;
    towardCamera += v.normal.z > 0.0f ? 1 : 0;
  }
  EXPECT_GT(onFace, 1000);
  EXPECT_GT(towardCamera, onFace * 9 / 10);
  // In the cliff's frame (placed 0.3 m back): the rock stays behind the climbers, the ropes'
  // anchors and the hanging crate (world z 0.72 .. 1.18 along the route).
  const struct {
    float x, y, worldZ;
  } route[] = {{0.85f, 3.95f, 0.72f}, {0.85f, 4.15f, 0.76f}, {-0.42f, 2.25f, 0.86f}, {0.18f, 1.1f, 0.94f},
               {0.25f, 3.25f, 0.72f}, {0.82f, 4.45f, 0.68f}, {-0.35f, 2.35f, 0.78f}};
  for (const auto& p : route) {
    SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
    EXPECT_LT(cliffSurfaceZ(p.x, p.y, noise, 4301) - 0.3f, p.worldZ - 0.1f);
  }
  // The ridge dips over the route, where the rockfall comes off, and towers to the left.
  EXPECT_LT(cliffRidgeHeight(0.4f, noise, 4301), 5.2f);
  EXPECT_GT(cliffRidgeHeight(-2.7f, noise, 4301), 6.5f);
  // Same seed, same rock.
  EXPECT_EQ(makeCliffFace(CliffFaceSpec{}, noise).vertices.size(), face.vertices.size());
  EXPECT_EQ(cliffSurfaceZ(1.0f, 2.0f, noise, 4301), cliffSurfaceZ(1.0f, 2.0f, noise, 4301));
}

}  // namespace
}  // namespace cragline
