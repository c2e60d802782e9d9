/*
 * Checks a blueprint against the sharing rules. Each rule is tested whatever the earlier ones
 * gave, so one broken rule does not hide another.
 */
#include "core/blueprint/blueprint_validation.h"

#include <cmath>

#include "core/util/unicode_text.h"

namespace nimbrel {

namespace {
bool inBounds(float v) {
  // The limit itself passes: 10000 and -10000 are in bounds, while NaN and infinities are not.
  return std::isfinite(v) && std::fabs(v) <= kPlayableBound;
}
}  // namespace

std::vector<std::string> blueprintValidationNotes(const Nimbrel3DBlueprint& blueprint) {
  std::vector<std::string> notes;
  if (trimWhitespaceAndNewlines(blueprint.title).empty())
    notes.emplace_back("Blueprint title cannot be empty.");
  if (blueprint.nodes.size() > kMaxBlueprintNodes) notes.emplace_back("Node count exceeds 256 limit.");
  for (const auto& node : blueprint.nodes) {
    if (!inBounds(node.x) || !inBounds(node.y) || !inBounds(node.z)) {
      notes.push_back("Node '" + node.kind + "' coordinates out of playable bounds.");
      break;
    }
  }
  return notes;
}

}  // namespace nimbrel
