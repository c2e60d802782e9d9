// The summit massif built in code when no cliff asset ships. The tower is a closed solid: its
// granite face is a height field in the x-y plane facing +z, bounded above by a jagged summit
// ridge, displaced by layered value noise and kept smooth along the climbing route so the ropes
// and climbers sit on the rock; a crest, a rough back wall, a base and two end walls close it.
// Distant peaks stand out of the cloud sea around it.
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
  // Segments across the crest, the base and the end walls, from the face to the back.
  int crestSegments = 8;
  std::uint32_t seed = 4301;
};

// Height of the summit ridge above local x (the top edge of the face).
float cliffRidgeHeight(float x, CliffNoise noise, std::uint32_t seed);
// Depth of the rock surface (local z) at local (x, y).
float cliffSurfaceZ(float x, float y, CliffNoise noise, std::uint32_t seed);

// Depth of the tower's back wall (local z) at local (x, y): always a metre or more behind the face.
float cliffBackZ(float x, float y, CliffNoise noise, std::uint32_t seed);

// The tower as one closed triangle mesh (every edge shared by two triangles, wound outwards)
// with smooth normals and texture coordinates of two repeats per metre (fine granite grain).
MeshData makeCliffFace(const CliffFaceSpec& spec, CliffNoise noise);

// The ring of distant peaks around the summit as one mesh in two subsets: rock (first) below a
// ragged snow line and snow above it, so the whole range draws with two materials.
struct DistantPeak {
  nimbrel::Vec3f base;  // centre of its base, scene metres (below the cloud layer)
  float height;
  float radius;
  std::uint32_t seed;
};
inline constexpr DistantPeak kDistantPeaks[] = {
    {{-26.0f, -6.0f, -48.0f}, 17.0f, 11.0f, 91u}, {{-11.0f, -6.0f, -62.0f}, 21.0f, 13.0f, 92u},
    {{19.0f, -6.0f, -55.0f}, 15.0f, 12.0f, 93u},  {{34.0f, -6.0f, -40.0f}, 11.0f, 9.0f, 94u},
    {{7.0f, -6.0f, -75.0f}, 24.0f, 15.0f, 95u},   {{-44.0f, -6.0f, -20.0f}, 14.0f, 12.0f, 96u},
    {{48.0f, -6.0f, -12.0f}, 16.0f, 12.0f, 97u},  {{-38.0f, -6.0f, 30.0f}, 12.0f, 10.0f, 98u},
    {{42.0f, -6.0f, 34.0f}, 13.0f, 11.0f, 99u},
};
// Fraction of each peak's height above which the snow lies (the line wanders by the noise).
inline constexpr float kPeakSnowLine = 0.55f;
MeshData makePeakRange(CliffNoise noise);

}  // namespace cragline
