// Placement of the rope's link segments: each link is a unit-height cylinder stretched and
// turned to span two neighbouring rope nodes. Pure math, shared by the scene and its tests.
#pragma once

#include <cstddef>
#include <span>

#include "core/util/vec.h"

namespace cragline {

// A rotation quaternion (x, y, z vector part, w scalar part).
struct Quatf {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  friend bool operator==(const Quatf&, const Quatf&) = default;
};

struct LinkPose {
  nimbrel::Vec3f position;
  nimbrel::Vec3f scale{1.0f, 1.0f, 1.0f};
  Quatf orientation;

  friend bool operator==(const LinkPose&, const LinkPose&) = default;
};

// Links never collapse to zero length, so coincident nodes still give a visible, well-formed link.
inline constexpr float kMinLinkLength = 0.01f;

// The shortest-arc rotation that turns +y onto the unit vector dir. For a direction opposite
// to +y (no unique shortest arc) it is a half turn about +x.
Quatf shortestArcFromUnitY(const nimbrel::Vec3f& dir);

// The pose of one link spanning a to b: midpoint, scale (1, max(|b - a|, 0.01), 1) and the
// rotation of +y onto the link's direction.
LinkPose ropeLinkPose(const nimbrel::Vec3f& a, const nimbrel::Vec3f& b);

// Lays links[i] between pts[i] and pts[i + 1] for i < n = min(links, pts - 1) and returns n.
// Links beyond n keep their pose; points beyond n + 1 are ignored.
std::size_t updateRopeLinks(std::span<LinkPose> links, std::span<const nimbrel::Vec3f> pts);

// Rotates v by the unit quaternion q.
nimbrel::Vec3f rotate(const Quatf& q, const nimbrel::Vec3f& v);

}  // namespace cragline
