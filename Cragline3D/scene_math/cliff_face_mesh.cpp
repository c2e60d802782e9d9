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

// The smallest corner angle (radians) of a triangle of the mesh.
float smallestCorner(const MeshData& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  const Vec3f p[3] = {mesh.vertices[a].position, mesh.vertices[b].position, mesh.vertices[c].position};
  float smallest = 3.14159265f;
  for (int e = 0; e < 3; ++e) {
    const Vec3f u = p[(e + 1) % 3] - p[e], v = p[(e + 2) % 3] - p[e];
    const float lu = nimbrel::length(u), lv = nimbrel::length(v);
    if (lu <= 0.0f || lv <= 0.0f) return 0.0f;
    smallest = std::min(smallest, std::acos(std::clamp(nimbrel::dot(u, v) / (lu * lv), -1.0f, 1.0f)));
  }
  return smallest;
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

float cliffBackZ(float x, float y, CliffNoise noise, std::uint32_t seed) {
  // The tower's shaded back: a rougher, steeper wall about 3.4 m behind the face, always at
  // least a metre behind it so the solid never folds through itself.
  const float relief = 0.8f * fbm(noise, x * 0.5f, y * 0.4f, 8, seed + 201u) +
                       0.25f * fbm(noise, x * 1.6f, y * 1.3f, 16, seed + 203u);
  const float back = -3.4f - 0.045f * x * x + relief;
  return std::min(back, cliffSurfaceZ(x, y, noise, seed) - 1.0f);
}

MeshData makeCliffFace(const CliffFaceSpec& spec, CliffNoise noise) {
  // Each column of the solid is a closed loop through its cross-section: up the face, over the
  // crest, down the back and across the base. Neighbouring loops are joined into a tube, and the
  // two end sections are capped with grids whose rims reuse the loop's points exactly, so every
  // edge of the solid belongs to exactly two triangles.
  const int cols = std::max(spec.columns, 2), rows = std::max(spec.rows, 2);
  const int across = std::max(spec.crestSegments, 2);
  const int loop = 2 * (rows + 1) + 2 * (across - 1);
  const float dx = (spec.xMax - spec.xMin) / static_cast<float>(cols);

  auto rowY = [&](float top, int r) {
    const float fv = static_cast<float>(r) / static_cast<float>(rows);
    // Rows bunch up towards the ridge, where the crest rolls back fastest.
    const float t = 1.0f - (1.0f - fv) * (1.0f - fv) * 0.35f - (1.0f - fv) * 0.65f;
    return spec.yMin + (top - spec.yMin) * t;
  };
  // The crest between the face's top and the back's top rises into a ragged ridge.
  auto crestRise = [&](float x, float s) {
    const float jag = noiseAt(noise, x * 3.0f, 17.0f + s * 2.0f, 16, spec.seed + 301u);
    return (0.35f + 0.5f * jag) * std::sin(3.14159265f * s);
  };
  // The loop of column x, as points in order: face bottom to top, crest, back top to bottom,
  // base back to front.
  auto loopPoint = [&](float x, float top, int j) -> Vec3f {
    if (j <= rows) {
      const float y = rowY(top, j);
      return {x, y, cliffSurfaceZ(x, y, noise, spec.seed)};
    }
    const Vec3f frontTop{x, top, cliffSurfaceZ(x, top, noise, spec.seed)};
    const Vec3f backTop{x, top, cliffBackZ(x, top, noise, spec.seed)};
    if (j < rows + across) {
      const float s = static_cast<float>(j - rows) / static_cast<float>(across);
      Vec3f p = frontTop + (backTop - frontTop) * s;
      p.y += crestRise(x, s);
      return p;
    }
    if (j <= 2 * rows + across) {
      const float y = rowY(top, 2 * rows + across - j);
      return {x, y, cliffBackZ(x, y, noise, spec.seed)};
    }
    const float s = static_cast<float>(j - (2 * rows + across)) / static_cast<float>(across);
    const Vec3f backBottom{x, spec.yMin, cliffBackZ(x, spec.yMin, noise, spec.seed)};
    const Vec3f frontBottom{x, spec.yMin, cliffSurfaceZ(x, spec.yMin, noise, spec.seed)};
    return backBottom + (frontBottom - backBottom) * s;
  };

  MeshData mesh;
  mesh.vertices.reserve(static_cast<std::size_t>((cols + 1) * loop + 2 * (rows + 1) * (across + 1)));
  std::vector<Vec3f> first(static_cast<std::size_t>(loop)), last(static_cast<std::size_t>(loop));
  for (int c = 0; c <= cols; ++c) {
    const float x = spec.xMin + dx * static_cast<float>(c);
    const float top = cliffRidgeHeight(x, noise, spec.seed);
    for (int j = 0; j < loop; ++j) {
      MeshVertex v;
      v.position = loopPoint(x, top, j);
      // Fine granite grain: two texture repeats per metre, laid around the loop.
      v.u = v.position.x * 2.0f;
      v.v = j <= rows ? v.position.y * 2.0f : (v.position.y + (v.position.z < -1.0f ? 7.0f : 3.5f)) * 2.0f;
      mesh.vertices.push_back(v);
      if (c == 0) first[static_cast<std::size_t>(j)] = v.position;
      if (c == cols) last[static_cast<std::size_t>(j)] = v.position;
    }
  }
  const auto stride = static_cast<std::uint32_t>(loop);
  mesh.indices.reserve(static_cast<std::size_t>(cols * loop * 6 + 4 * rows * across * 3));
  for (int c = 0; c < cols; ++c) {
    for (int j = 0; j < loop; ++j) {
      const std::uint32_t a = static_cast<std::uint32_t>(c) * stride + static_cast<std::uint32_t>(j);
      const std::uint32_t b =
          static_cast<std::uint32_t>(c) * stride + static_cast<std::uint32_t>((j + 1) % loop);
      const std::uint32_t a2 = a + stride, b2 = b + stride;
      mesh.indices.insert(mesh.indices.end(), {a, a2, b2, a, b2, b});
    }
  }

  // End caps: a grid from the face column (d = 0) to the back column (d = across), its bottom
  // row the base's points and its top row the crest's.
  auto cap = [&](const std::vector<Vec3f>& ring, bool leftEnd) {
    const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
    auto ringIndexOf = [&](int r, int d) -> int {
      if (d == 0) return r;
      if (d == across) return 2 * rows + across - r;
      if (r == rows) return rows + d;
      if (r == 0) return 2 * rows + 2 * across - d;
      return -1;
    };
    for (int r = 0; r <= rows; ++r) {
      for (int d = 0; d <= across; ++d) {
        MeshVertex v;
        const int k = ringIndexOf(r, d);
        if (k >= 0) {
          v.position = ring[static_cast<std::size_t>(k) % static_cast<std::size_t>(loop)];
        } else {
          const float s = static_cast<float>(d) / static_cast<float>(across);
          const Vec3f f = ring[static_cast<std::size_t>(r)];
          const Vec3f b = ring[static_cast<std::size_t>(2 * rows + across - r)];
          v.position = f + (b - f) * s;
        }
        v.u = v.position.z * 2.0f;
        v.v = v.position.y * 2.0f;
        mesh.vertices.push_back(v);
      }
    }
    const auto capStride = static_cast<std::uint32_t>(across + 1);
    for (int r = 0; r < rows; ++r) {
      for (int d = 0; d < across; ++d) {
        const std::uint32_t i0 =
            base + static_cast<std::uint32_t>(r) * capStride + static_cast<std::uint32_t>(d);
        const std::uint32_t i1 = i0 + 1, i2 = i0 + capStride, i3 = i2 + 1;
        // Where the crest's curve meets the straight rows below, one diagonal can leave a
        // sliver: split each cell along the diagonal whose triangles have the wider corners.
        const float alongI0I3 = std::min(smallestCorner(mesh, i0, i1, i3), smallestCorner(mesh, i0, i3, i2));
        const float alongI1I2 = std::min(smallestCorner(mesh, i0, i1, i2), smallestCorner(mesh, i1, i3, i2));
        if (alongI0I3 >= alongI1I2) {
          if (leftEnd) {
            mesh.indices.insert(mesh.indices.end(), {i0, i3, i1, i0, i2, i3});
          } else {
            mesh.indices.insert(mesh.indices.end(), {i0, i1, i3, i0, i3, i2});
          }
        } else if (leftEnd) {
          mesh.indices.insert(mesh.indices.end(), {i0, i2, i1, i1, i2, i3});
        } else {
          mesh.indices.insert(mesh.indices.end(), {i0, i1, i2, i1, i3, i2});
        }
      }
    }
  };
  cap(first, true);
  cap(last, false);
  mesh.computeNormals();
  mesh.computeTangents();
  return mesh;
}

MeshData makePeakRange(CliffNoise noise) {
  // Each peak is a faceted cone of rows; the triangles of a row band go to the snow when the
  // band lies above the peak's snow line, else to the rock.
  MeshData mesh;
  std::vector<std::uint32_t> rock, snow;
  constexpr int kSegments = 14, kRows = 9;
  for (const DistantPeak& peak : kDistantPeaks) {
    const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
    for (int r = 0; r <= kRows; ++r) {
      const float fr = static_cast<float>(r) / kRows;
      for (int s = 0; s <= kSegments; ++s) {
        const float a = 6.2831853f * static_cast<float>(s % kSegments) / kSegments;
        const float jag = noise(static_cast<float>(s % kSegments) / kSegments, fr * 0.5f, 8, peak.seed);
        const float rad = r == kRows ? 0.0f : peak.radius * (1.0f - fr) * (0.7f + 0.6f * jag);
        MeshVertex v;
        v.position = peak.base + nimbrel::Vec3f{std::sin(a) * rad, peak.height * fr, std::cos(a) * rad};
        v.u = static_cast<float>(s) / kSegments;
        v.v = fr;
        mesh.vertices.push_back(v);
      }
    }
    for (int r = 0; r < kRows; ++r) {
      const float fr = (static_cast<float>(r) + 0.5f) / kRows;
      for (int s = 0; s < kSegments; ++s) {
        const std::uint32_t i0 = base + static_cast<std::uint32_t>(r * (kSegments + 1) + s);
        const std::uint32_t i1 = i0 + 1, i2 = i0 + kSegments + 1, i3 = i2 + 1;
        const float line = kPeakSnowLine +
                           0.14f * (noise(static_cast<float>(s) / kSegments, 0.7f, 8, peak.seed + 5u) - 0.5f);
        auto& into = fr > line ? snow : rock;
        if (r == kRows - 1) {
          into.insert(into.end(), {i0, i1, i3});
        } else {
          into.insert(into.end(), {i0, i1, i3, i0, i3, i2});
        }
      }
    }
  }
  mesh.indices = rock;
  mesh.indices.insert(mesh.indices.end(), snow.begin(), snow.end());
  mesh.subsets = {{0u, static_cast<std::uint32_t>(rock.size())},
                  {static_cast<std::uint32_t>(rock.size()), static_cast<std::uint32_t>(snow.size())}};
  mesh.computeNormals();
  mesh.computeTangents();
  return mesh;
}

}  // namespace cragline
