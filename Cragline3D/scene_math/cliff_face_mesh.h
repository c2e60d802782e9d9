// The summit massif built in code when no cliff asset ships. The granite face is a height field
// in the x-y plane facing +z, bounded above by a jagged summit ridge, displaced by layered value
// noise and kept smooth along the climbing route so the ropes and climbers sit on the rock;
// distant peaks stand out of the cloud sea around it.
#pragma once

#include <cstdint>

#include "scene_math/mesh_data.h"

namespace cragline {

// Periodic value noise in [0, 1] over x, y in [0, 1) (the kit's weathering noise).
using CliffNoise = float (*)(float x, float y, int period, std::uint32_t seed);

struct CliffFaceSpec {
  float xMin = -11.0f;
  float xMax = 11.0f;
  float yMin = -3.2f;
  int columns = 176;
  int rows = 112;
  std::uint32_t seed = 4301;
};

// Height of the summit ridge above local x (the top edge of the face).
float cliffRidgeHeight(float x, CliffNoise noise, std::uint32_t seed);
// Depth of the rock surface (local z) at local (x, y).
float cliffSurfaceZ(float x, float y, CliffNoise noise, std::uint32_t seed);

// The face as a triangle grid with smooth normals and texture coordinates of two repeats per metre (fine
// granite grain).
MeshData makeCliffFace(const CliffFaceSpec& spec, CliffNoise noise);

// A distant peak standing on its base at the origin: a cone-like spire `height` metres tall
// over a base of `radius` metres, its outline made ragged by the noise.
MeshData makeDistantPeak(float height, float radius, std::uint32_t seed, CliffNoise noise);

}  // namespace cragline
