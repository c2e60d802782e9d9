#include "scene_math/rope_link_math.h"

#include <algorithm>
#include <cmath>

namespace cragline {

using nimbrel::Vec3f;

Quatf shortestArcFromUnitY(const Vec3f& dir) {
  // Half-angle form: q = (up x dir, 1 + up . dir), normalised. With up = +y the cross product
  // is (dir.z, 0, -dir.x). The vector part only vanishes together with the scalar part when
  // dir is exactly -y; any nearly opposite direction still yields a perpendicular axis.
  const float x = dir.z;
  const float z = -dir.x;
  const float w = 1.0f + dir.y;
  const float norm2 = x * x + z * z + w * w;
  if (!(norm2 > 1e-12f)) return Quatf{1.0f, 0.0f, 0.0f, 0.0f};
  const float inv = 1.0f / std::sqrt(norm2);
  return Quatf{x * inv, 0.0f, z * inv, w * inv};
}

LinkPose ropeLinkPose(const Vec3f& a, const Vec3f& b) {
  const Vec3f d = b - a;
  const float length = std::max(nimbrel::length(d), kMinLinkLength);
  LinkPose pose;
  pose.position = (a + b) / 2.0f;
  pose.scale = {1.0f, length, 1.0f};
  pose.orientation = shortestArcFromUnitY(d / length);
  return pose;
}

std::size_t updateRopeLinks(std::span<LinkPose> links, std::span<const Vec3f> pts) {
  const std::size_t n = pts.empty() ? 0 : std::min(links.size(), pts.size() - 1);
  for (std::size_t i = 0; i < n; ++i) links[i] = ropeLinkPose(pts[i], pts[i + 1]);
  return n;
}

Vec3f rotate(const Quatf& q, const Vec3f& v) {
  // v' = v + 2w (u x v) + 2 u x (u x v), with u the vector part.
  const Vec3f u{q.x, q.y, q.z};
  const Vec3f t = nimbrel::cross(u, v) * 2.0f;
  return v + t * q.w + nimbrel::cross(u, t);
}

}  // namespace cragline
