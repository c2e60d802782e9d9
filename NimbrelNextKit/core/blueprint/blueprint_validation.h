// The rules a blueprint must meet to be shared: a non-blank title, at most 256 nodes, and
// every node inside the playable bounds. Breaking a rule never blocks encoding; it only marks
// the share package as not valid and explains why.
#pragma once

#include <string>
#include <vector>

#include "core/blueprint/nimbrel_3d_blueprint.h"

namespace nimbrel {

inline constexpr std::size_t kMaxBlueprintNodes = 256;
inline constexpr float kPlayableBound = 10000.0f;

// One note per broken rule, in rule order (title, node count, bounds); at most one bounds note,
// for the first node out of bounds. Empty when the blueprint passes.
std::vector<std::string> blueprintValidationNotes(const Nimbrel3DBlueprint& blueprint);

}  // namespace nimbrel
