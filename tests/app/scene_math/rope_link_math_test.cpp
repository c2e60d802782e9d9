/*
 * Checks the maths that lays a unit cylinder along each segment of a rope. A quaternion turns +y
 * onto the segment's direction, a pose adds the midpoint and a length stretch along y, and an
 * update writes such poses over a list of links from consecutive points. The tests go in that
 * order, so a failure in the rotation tests usually explains those below.
 */
#include "scene_math/rope_link_math.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace cragline {
namespace {

using nimbrel::Vec3f;

void expectNear(const Vec3f& a, const Vec3f& b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

float norm(const Quatf& q) {
  return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
}

TEST(RopeLinkMath, ShortestArcTurnsUpOntoTheDirection) {
  // The last two directions lie almost opposite +y, where the turn axis is nearly undefined and
  // rounding hurts most.
  const std::vector<Vec3f> directions = {{0, 1, 0},         {1, 0, 0},           {0, 0, -1},
                                         {0.6f, -0.8f, 0},  {-0.3f, 0.2f, 0.9f}, {0.0001f, -1, 0},
                                         {1e-7f, -1, 1e-7f}};
  for (Vec3f d : directions) {
    d = d / nimbrel::length(d);
    SCOPED_TRACE(testing::Message() << "dir " << d.x << " " << d.y << " " << d.z);
    const Quatf q = shortestArcFromUnitY(d);
    EXPECT_NEAR(norm(q), 1.0f, 1e-5f);
    expectNear(rotate(q, {0, 1, 0}), d, 2e-4f);
    // Shortest arc: the axis lies in the plane perpendicular to +y (no twist about y) and the
    // turn angle is the angle between +y and d.
    EXPECT_FLOAT_EQ(q.y, 0.0f);
    // q and -q are the same rotation, hence the absolute value; the min keeps a w rounded just
    // above 1 from making acos return NaN.
    const float angle = 2.0f * std::acos(std::min(1.0f, std::fabs(q.w)));
    EXPECT_NEAR(angle, std::acos(std::clamp(d.y, -1.0f, 1.0f)), 2e-3f);
  }
}

TEST(RopeLinkMath, UpIsIdentityAndOppositeIsHalfTurn) {
  EXPECT_EQ(shortestArcFromUnitY({0, 1, 0}), (Quatf{0, 0, 0, 1}));
  // Any horizontal axis gives a valid half turn, so only w, y and the rotated vector are checked,
  // not one exact quaternion.
  const Quatf flip = shortestArcFromUnitY({0, -1, 0});
  EXPECT_FLOAT_EQ(flip.w, 0.0f);
  EXPECT_FLOAT_EQ(flip.y, 0.0f);  // axis perpendicular to y
  expectNear(rotate(flip, {0, 1, 0}), {0, -1, 0});
}

TEST(RopeLinkMath, LinkSpansItsTwoNodes) {
  const Vec3f a{0.85f, 4.18f, 0.72f}, b{0.75f, 3.9f, 0.8f};
  const LinkPose pose = ropeLinkPose(a, b);
  expectNear(pose.position, (a + b) / 2.0f);
  EXPECT_FLOAT_EQ(pose.scale.x, 1.0f);
  EXPECT_FLOAT_EQ(pose.scale.z, 1.0f);
  EXPECT_NEAR(pose.scale.y, nimbrel::length(b - a), 1e-6f);
  // The unit cylinder's ends (y = +-0.5, stretched by the scale) land on the nodes.
  const Vec3f top = pose.position + rotate(pose.orientation, {0, 0.5f * pose.scale.y, 0});
  const Vec3f bottom = pose.position + rotate(pose.orientation, {0, -0.5f * pose.scale.y, 0});
  // The link's +y end belongs to the second node; swapping the arguments would turn the cylinder
  // over.
  expectNear(top, b);
  expectNear(bottom, a);
}

TEST(RopeLinkMath, CoincidentNodesGiveTheMinimumLength) {
  const Vec3f p{-0.42f, 2.25f, 0.86f};
  const LinkPose pose = ropeLinkPose(p, p);
  EXPECT_FLOAT_EQ(pose.scale.y, 0.01f);
  expectNear(pose.position, p);
  EXPECT_TRUE(std::isfinite(pose.orientation.w));
  EXPECT_NEAR(norm(pose.orientation), 1.0f, 1e-6f);
  // Nodes 4 mm apart are also stretched to the 0.01 minimum, so the scale never reaches zero.
  EXPECT_FLOAT_EQ(ropeLinkPose(p, p + Vec3f{0, 0.004f, 0}).scale.y, 0.01f);
}

TEST(RopeLinkMath, UpdatesMinOfLinksAndSegments) {
  struct Case {
    int links;
    int points;
    std::size_t moved;
  };
  // n points make n - 1 segments: 13 links with 5 points move 4. Zero points must give 0, not an
  // unsigned wrap-around.
  for (const Case c : {Case{13, 14, 13}, Case{13, 5, 4}, Case{9, 10, 9}, Case{9, 30, 9}, Case{13, 1, 0},
                       Case{13, 0, 0}, Case{0, 4, 0}}) {
    SCOPED_TRACE(testing::Message() << c.links << " links, " << c.points << " points");
    std::vector<Vec3f> pts;
    for (int i = 0; i < c.points; ++i) pts.push_back({0.1f * i, 4.0f - 0.15f * i, 0.7f});
    // No segment of these points can produce this pose, as their z stays 0.7, so any write past
    // the moved links shows up.
    const LinkPose untouched{{9, 9, 9}, {2, 2, 2}, {0, 0, 0, 1}};
    std::vector<LinkPose> links(static_cast<std::size_t>(c.links), untouched);
    EXPECT_EQ(updateRopeLinks(links, pts), c.moved);
    for (std::size_t i = 0; i < links.size(); ++i) {
      if (i < c.moved) {
        EXPECT_EQ(links[i], ropeLinkPose(pts[i], pts[i + 1]));
      } else {
        EXPECT_EQ(links[i], untouched);
      }
    }
  }
}

}  // namespace
}  // namespace cragline
