/*
 * Audits rectangles by testing each frame against the viewport and then every pair against each
 * other. Both tests use the normalised edges, so negative sizes need no special handling.
 */
#include "core/physics/layout_overlap_critic.h"

#include <algorithm>
#include <cmath>

namespace nimbrel {

bool LayoutRect::contains(const LayoutRect& other) const {
  return minX() <= other.minX() && other.maxX() <= maxX() && minY() <= other.minY() && other.maxY() <= maxY();
}

namespace {
bool hasNaN(const LayoutRect& r) {
  return std::isnan(r.x) || std::isnan(r.y) || std::isnan(r.width) || std::isnan(r.height);
}
}  // namespace

std::optional<LayoutRect> LayoutRect::intersection(const LayoutRect& other) const {
  // std::max and std::min would quietly drop a NaN operand.
  if (hasNaN(*this) || hasNaN(other)) return std::nullopt;
  const double x0 = std::max(minX(), other.minX());
  const double x1 = std::min(maxX(), other.maxX());
  const double y0 = std::max(minY(), other.minY());
  const double y1 = std::min(maxY(), other.maxY());
  // Touching edges pass and give a zero size; separated rectangles have a start beyond their end.
  if (!(x0 <= x1 && y0 <= y1)) return std::nullopt;
  return LayoutRect{x0, y0, x1 - x0, y1 - y0};
}

namespace LayoutOverlapCritic {

LayoutOverlapReport audit(std::span<const LayoutBox> boxes, const LayoutRect& viewport) {
  LayoutOverlapReport report;
  report.checkedBoxes = static_cast<std::int64_t>(boxes.size());
  for (const auto& box : boxes) {
    // A frame with a NaN coordinate fails contains and is listed here, though it can never appear
    // in a pair.
    if (!viewport.contains(box.frame)) report.outOfBoundsIDs.push_back(box.id);
  }
  for (std::size_t a = 0; a < boxes.size(); ++a) {
    // Starting after a visits each pair once and puts the earlier box first.
    for (std::size_t b = a + 1; b < boxes.size(); ++b) {
      const auto common = boxes[a].frame.intersection(boxes[b].frame);
      // Both directions must exceed the tolerance, so a shared strip 2 points wide and 100 high is
      // not reported.
      if (common && common->width > kOverlapTolerancePoints && common->height > kOverlapTolerancePoints) {
        report.overlappingPairs.emplace_back(boxes[a].id, boxes[b].id);
      }
    }
  }
  return report;
}

}  // namespace LayoutOverlapCritic

}  // namespace nimbrel
