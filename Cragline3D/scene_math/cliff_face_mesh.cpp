#include "scene_math/cliff_face_mesh.h"

#include <algorithm>
#include <cmath>

namespace cragline {

using nimbrel::Vec3f;

namespace {

// The noise tiles over a 64 m square, far wider than the face, so no repeat shows.
constexpr float kNoiseSpan = 64.0f;

float noiseAt(CliffNoise noise, float x, float y, int period, std::uint32_t seed) {
  float u = x / kNoiseSpan + 0.5f, v = y / kNoiseSpan + 0.5f;
  u -= std::floor(u);
  v -= std::floor(v);
  return noise(u, v, period, seed) - 0.5f;
}

// Fractal sum of four octaves, roughly in [-0.5, 0.5].
float fbm(CliffNoise noise, float x, float y, int basePeriod, std::uint32_t seed) {
  float sum = 0.0f, amp = 0.55f;
  int period = basePeriod;
  for (int o = 0; o < 4; ++o) {
    sum += amp * noiseAt(noise, x, y, period, seed + static_cast<std::uint32_t>(o) * 101u);
    amp *= 0.5f;
    period *= 2;
  }
  return sum;
}

float smoothstep(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

float bump(float x, float centre, float width) {
  const float d = (x - centre) / width;
  return std::exp(-d * d);
}

}  // namespace

float cliffRidgeHeight(float x, CliffNoise noise, std::uint32_t seed) {
  // A summit block to the left, a low notch above the route (rock comes off it), a shoulder
  // to the right and long shoulders falling away to both sides into the cloud sea.
  float h = 4.1f + 3.5f * bump(x, -2.7f, 1.9f) + 1.1f * bump(x, -0.9f, 0.9f) + 1.9f * bump(x, 3.3f, 1.6f) +
            0.9f * bump(x, 6.0f, 1.4f) - 0.05f * x * x * 0.25f;
  h += 1.6f * fbm(noise, x * 1.3f, 11.0f, 16, seed + 7u);
  return std::max(h, 1.2f);
}

float cliffSurfaceZ(float x, float y, CliffNoise noise, std::uint32_t seed) {
  // The route corridor (x in about [-1.1, 1.4], y in [0.6, 4.9]) stays near z = 0.78 so the
  // climbers and ropes lie against the rock; elsewhere buttresses and gullies stand out.
  const float route = smoothstep(1.2f, 0.6f, std::fabs(x - 0.15f) / 1.3f) * smoothstep(0.2f, 0.8f, y) *
                      smoothstep(5.4f, 4.7f, y);
  const float big = 1.5f * fbm(noise, x * 0.55f, y * 0.35f, 8, seed);
  const float mid = 0.45f * fbm(noise, x * 1.4f, y * 1.1f, 16, seed + 31u);
  // Granite breaks in steps: quantise part of the relief into near-horizontal ledges.
  const float strata = 0.18f * std::sin(y * 3.1f + 2.0f * fbm(noise, x, y, 8, seed + 57u));
  // Granite weathers into blocks: part of the relief is stepped into flat facets with
  // crisp edges, and sharp vertical joints cut the face.
  const float blockField = 2.2f * (big + mid);
  const float blockStep =
      std::floor(blockField) + smoothstep(0.72f, 1.0f, blockField - std::floor(blockField));
  const float blocks = 0.32f * blockStep;
  const float jointNoise = noiseAt(noise, x * 2.2f, y * 0.35f, 16, seed + 91u) + 0.5f;
  const float ridge = 1.0f - std::fabs(2.0f * jointNoise - 1.0f);
  const float joints = 0.22f * ridge * ridge * ridge * ridge;
  const float fine = 0.09f * fbm(noise, x * 4.0f, y * 4.0f, 32, seed + 77u);
  float z = 0.78f + (1.0f - 0.8f * route) * (0.55f * (big + mid) + blocks + strata - joints) + fine;
  // A belay ledge under the second climber.
  z += 0.42f * smoothstep(1.45f, 1.2f, y) * smoothstep(-1.5f, -1.15f, x) * smoothstep(0.05f, -0.25f, x) *
       smoothstep(0.5f, 0.9f, y);
  // The massif curves back at the sides and rolls over at the crest.
  z -= 0.045f * x * x;
  const float crest = cliffRidgeHeight(x, noise, seed);
  const float over = std::max(0.0f, y - (crest - 1.2f));
  z -= 0.55f * over * over;
  return z;
}

MeshData makeCliffFace(const CliffFaceSpec& spec, CliffNoise noise) {
  MeshData mesh;
  const int cols = std::max(spec.columns, 2), rows = std::max(spec.rows, 2);
  mesh.vertices.reserve(static_cast<std::size_t>((cols + 1) * (rows + 1)));
  auto pointAt = [&](float x, float fv) {
    const float top = cliffRidgeHeight(x, noise, spec.seed);
    // Rows bunch up towards the ridge, where the crest rolls back fastest.
    const float t = 1.0f - (1.0f - fv) * (1.0f - fv) * 0.35f - (1.0f - fv) * 0.65f;
    const float y = spec.yMin + (top - spec.yMin) * t;
    return Vec3f{x, y, cliffSurfaceZ(x, y, noise, spec.seed)};
  };
  const float dx = (spec.xMax - spec.xMin) / static_cast<float>(cols);
  for (int r = 0; r <= rows; ++r) {
    const float fv = static_cast<float>(r) / static_cast<float>(rows);
    for (int c = 0; c <= cols; ++c) {
      const float x = spec.xMin + dx * static_cast<float>(c);
      MeshVertex v;
      v.position = pointAt(x, fv);
      // Normal from central differences on the grid's own parametrisation.
      const float e = 0.5f / static_cast<float>(rows);
      const Vec3f du = pointAt(x + dx * 0.5f, fv) - pointAt(x - dx * 0.5f, fv);
      const Vec3f dv = pointAt(x, std::min(fv + e, 1.0f)) - pointAt(x, std::max(fv - e, 0.0f));
      Vec3f n = nimbrel::cross(du, dv);
      const float len = nimbrel::length(n);
      v.normal = len > 1e-12f ? n / len : Vec3f{0.0f, 0.0f, 1.0f};
      v.u = v.position.x * 2.0f;
      v.v = v.position.y * 2.0f;
      mesh.vertices.push_back(v);
    }
  }
  const auto stride = static_cast<std::uint32_t>(cols + 1);
  mesh.indices.reserve(static_cast<std::size_t>(cols * rows * 6));
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const std::uint32_t i0 = static_cast<std::uint32_t>(r) * stride + static_cast<std::uint32_t>(c);
      const std::uint32_t i1 = i0 + 1, i2 = i0 + stride, i3 = i2 + 1;
      mesh.indices.insert(mesh.indices.end(), {i0, i1, i3, i0, i3, i2});
    }
  }
  mesh.computeTangents();
  return mesh;
}

MeshData makeDistantPeak(float height, float radius, std::uint32_t seed, CliffNoise noise) {
  MeshData m;
  constexpr int kSegments = 28, kRows = 10;
  for (int r = 0; r <= kRows; ++r) {
    const float fr = static_cast<float>(r) / kRows;
    for (int s = 0; s <= kSegments; ++s) {
      const float a = 6.2831853f * static_cast<float>(s) / kSegments;
      const float jag = noise(static_cast<float>(s) / kSegments, fr * 0.5f, 8, seed);
      const float rad = radius * (1.0f - fr) * (0.75f + 0.5f * jag);
      MeshVertex v;
      v.position = {std::sin(a) * rad, height * fr, std::cos(a) * rad};
      v.normal = {std::sin(a) * height, radius * 0.9f, std::cos(a) * height};
      v.normal = v.normal / nimbrel::length(v.normal);
      v.u = static_cast<float>(s) / kSegments;
      v.v = fr;
      m.vertices.push_back(v);
    }
  }
  for (int r = 0; r < kRows; ++r) {
    for (int s = 0; s < kSegments; ++s) {
      const auto i0 = static_cast<std::uint32_t>(r * (kSegments + 1) + s);
      const std::uint32_t i1 = i0 + 1, i2 = i0 + kSegments + 1, i3 = i2 + 1;
      m.indices.insert(m.indices.end(), {i0, i1, i3, i0, i3, i2});
    }
  }
  m.computeTangents();
  return m;
}

}  // namespace cragline
