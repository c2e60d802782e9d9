// Checks named on-screen rectangles (HUD panel frames, say) against a viewport: which stick out
// of it, and which pairs overlap by more than a hair (2 points in both directions).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace nimbrel {

// An axis-aligned rectangle in points. A negative width or height extends the other way from
// the origin; comparisons work on the normalised form.
struct LayoutRect {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;

  double minX() const { return width < 0 ? x + width : x; }
  double maxX() const { return width < 0 ? x : x + width; }
  double minY() const { return height < 0 ? y + height : y; }
  double maxY() const { return height < 0 ? y : y + height; }

  // Edges included: a rectangle contains itself. Any NaN coordinate makes this false.
  bool contains(const LayoutRect& other) const;
  // The common area, edges included (touching rectangles give a zero-size result); nothing when
  // the rectangles are apart or a coordinate is NaN.
  std::optional<LayoutRect> intersection(const LayoutRect& other) const;

  friend bool operator==(const LayoutRect&, const LayoutRect&) = default;
};

struct LayoutBox {
  std::string id;
  LayoutRect frame;
};

struct LayoutOverlapReport {
  std::int64_t checkedBoxes = 0;
  std::vector<std::pair<std::string, std::string>> overlappingPairs;  // earlier box first
  std::vector<std::string> outOfBoundsIDs;                            // in input order

  bool isClean() const { return overlappingPairs.empty() && outOfBoundsIDs.empty(); }

  friend bool operator==(const LayoutOverlapReport&, const LayoutOverlapReport&) = default;
};

namespace LayoutOverlapCritic {

inline constexpr double kOverlapTolerancePoints = 2.0;

LayoutOverlapReport audit(std::span<const LayoutBox> boxes, const LayoutRect& viewport);

}  // namespace LayoutOverlapCritic

}  // namespace nimbrel
