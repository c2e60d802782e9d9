// Triangle meshes built in code for the expedition scene: interleaved vertices (position,
// normal, texture coordinate, tangent, binormal) and 32-bit indices, plus builders for the
// solid shapes the scene is made of. Pure C++: the Qt geometry wrapper uploads the arrays.
#pragma once

#include <cstdint>
#include <vector>

#include "core/util/vec.h"
#include "scene_math/rope_link_math.h"

namespace cragline {

struct MeshVertex {
  nimbrel::Vec3f position;
  nimbrel::Vec3f normal;
  float u = 0.0f;
  float v = 0.0f;
  nimbrel::Vec3f tangent;
  nimbrel::Vec3f binormal;
};

// Where a shape goes inside its mesh: scale first, then rotation, then translation.
struct MeshPlacement {
  nimbrel::Vec3f translation;
  Quatf rotation;
  nimbrel::Vec3f scale{1.0f, 1.0f, 1.0f};
};

inline MeshPlacement placedAt(const nimbrel::Vec3f& translation, const Quatf& rotation = {}) {
  return {translation, rotation, {1.0f, 1.0f, 1.0f}};
}
inline MeshPlacement scaledBy(const nimbrel::Vec3f& scale) {
  return {{}, {}, scale};
}

// A run of indices drawn with its own material.
struct MeshSubset {
  std::uint32_t firstIndex = 0;
  std::uint32_t indexCount = 0;
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint32_t> indices;
  // Empty: the whole mesh is one subset.
  std::vector<MeshSubset> subsets;

  nimbrel::Vec3f boundsMin() const;
  nimbrel::Vec3f boundsMax() const;
  // Smooth normals: each vertex gets the area-weighted sum of its triangles' normals.
  void computeNormals();
  // Tangent frames from the texture coordinates of every triangle (for normal maps).
  void computeTangents();
};

// Rotation of `angle` radians about a unit axis.
Quatf axisAngle(const nimbrel::Vec3f& axis, float angle);
// Rotations composed like Euler angles applied x, then y, then z.
Quatf eulerXYZ(float x, float y, float z);
Quatf multiply(const Quatf& a, const Quatf& b);

// Every builder appends one closed shape, centred on the origin before placement.
// Ring of radius ringRadius around +y with a tube of pipeRadius.
void appendTorus(MeshData& mesh, float ringRadius, float pipeRadius, int ringSegments, int pipeSegments,
                 const MeshPlacement& at = {});
// Upright cylinder of the given height with flat caps.
void appendCylinder(MeshData& mesh, float radius, float height, int segments, const MeshPlacement& at = {});
// Upright capsule: `length` between the centres of its two hemispherical ends.
void appendCapsule(MeshData& mesh, float radius, float length, int segments, const MeshPlacement& at = {});
// Box of the given half extents whose edges and corners are rounded by `chamfer`.
void appendRoundedBox(MeshData& mesh, const nimbrel::Vec3f& halfExtents, float chamfer,
                      const MeshPlacement& at = {});
// Sphere; maxLatitude below pi cuts a cap off the bottom (pi/2 gives a dome).
void appendSphere(MeshData& mesh, float radius, int segments, float maxLatitude = 3.1415927f,
                  const MeshPlacement& at = {});

}  // namespace cragline
