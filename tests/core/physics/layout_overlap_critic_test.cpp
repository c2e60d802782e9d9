/*
 * Checks the rectangle arithmetic first and then the audit built on it, which takes named boxes
 * and a viewport and returns a report of the box count, the overlapping pairs and the outlying
 * identifiers. The expected lists are ordered, so the order of pairs and identifiers is part of
 * what is tested. The cases sit on the boundaries: touching edges, the two-point tolerance,
 * negative sizes and NaN.
 */
#include "core/physics/layout_overlap_critic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace nimbrel {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Ids = std::vector<std::string>;

const LayoutRect kViewport{0, 0, 960, 680};

TEST(LayoutRect, ContainmentIncludesEdges) {
  EXPECT_TRUE(kViewport.contains(kViewport));
  EXPECT_TRUE(kViewport.contains({960, 680, 0, 0}));
  EXPECT_FALSE(kViewport.contains({-0.5, 0, 10, 10}));
  EXPECT_FALSE(kViewport.contains({955, 0, 10, 10}));
  EXPECT_TRUE(kViewport.contains({20, 20, -10, -10}));  // normalised to (10, 10, 10, 10)
  // Normalises to x from -5 to 5, so it sticks out on the left.
  EXPECT_FALSE(kViewport.contains({5, 5, -10, 10}));
  EXPECT_FALSE(kViewport.contains({NAN, 0, 1, 1}));
}

TEST(LayoutRect, IntersectionOfTouchingAndApartRects) {
  const LayoutRect a{0, 0, 10, 10};
  // Touching edges still intersect, in a rectangle of zero width; a gap of 0.5 gives no value at
  // all.
  EXPECT_EQ(a.intersection({10, 0, 5, 5}), (LayoutRect{10, 0, 0, 5}));
  EXPECT_EQ(a.intersection({10.5, 0, 5, 5}), std::nullopt);
  EXPECT_EQ(a.intersection({2, 3, 4, 20}), (LayoutRect{2, 3, 4, 7}));
  EXPECT_EQ(a.intersection({0, NAN, 5, 5}), std::nullopt);
}

TEST(LayoutCritic, EmptyAndSingleBox) {
  EXPECT_EQ(LayoutOverlapCritic::audit({}, kViewport), (LayoutOverlapReport{0, {}, {}}));
  EXPECT_TRUE(LayoutOverlapCritic::audit({}, kViewport).isClean());

  const std::vector<LayoutBox> inside = {{"hud", kViewport}};
  EXPECT_EQ(LayoutOverlapCritic::audit(inside, kViewport), (LayoutOverlapReport{1, {}, {}}));
  const std::vector<LayoutBox> outside = {{"dock", {900, 600, 100, 100}}};
  const auto report = LayoutOverlapCritic::audit(outside, kViewport);
  EXPECT_EQ(report, (LayoutOverlapReport{1, {}, {"dock"}}));
  EXPECT_FALSE(report.isClean());
}

// The tolerance applies to width and height separately, and both must be above 2. With a ending at
// 150 both ways, b at (147.5, 148) shares 2.5 x 2 with it and is not reported.
TEST(LayoutCritic, OverlapMustExceedTwoPointsBothWays) {
  struct Case {
    LayoutRect b;
    bool overlaps;
  };
  const LayoutRect a{100, 100, 50, 50};
  for (const Case& c : {
           Case{{150, 100, 50, 50}, false},    // shared edge
           Case{{148, 100, 50, 50}, false},    // exactly 2 points wide
           Case{{100, 148, 50, 50}, false},    // exactly 2 points tall
           Case{{147.5, 147, 50, 50}, true},   // 2.5 x 3
           Case{{147, 147.5, 50, 50}, true},   // 3 x 2.5
           Case{{147.5, 148, 50, 50}, false},  // 2.5 x 2
           Case{{110, 110, 5, 5}, true},       // nested
       }) {
    const std::vector<LayoutBox> boxes = {{"a", a}, {"b", c.b}};
    const auto report = LayoutOverlapCritic::audit(boxes, kViewport);
    const Pairs expected = c.overlaps ? Pairs{{"a", "b"}} : Pairs{};
    EXPECT_EQ(report.overlappingPairs, expected) << c.b.x << "," << c.b.y;
  }
}

TEST(LayoutCritic, ReportsPairsAndOutliersInInputOrder) {
  // The box "off" and the second "A" touch no other box, so they appear only as outliers, in list
  // order.
  const std::vector<LayoutBox> boxes = {
      {"A", {0, 0, 100, 100}},   {"B", {10, 10, 100, 100}}, {"off", {2000, 0, 10, 10}},
      {"C", {20, 20, 100, 100}}, {"A", {-5, 600, 20, 20}},  // duplicate identifiers are reported as they are
  };
  const auto report = LayoutOverlapCritic::audit(boxes, kViewport);
  EXPECT_EQ(report.checkedBoxes, 5);
  EXPECT_EQ(report.overlappingPairs, (Pairs{{"A", "B"}, {"A", "C"}, {"B", "C"}}));
  EXPECT_EQ(report.outOfBoundsIDs, (Ids{"off", "A"}));
}

}  // namespace
}  // namespace nimbrel
