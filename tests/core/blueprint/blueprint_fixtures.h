// Blueprints shared by the blueprint tests.
#pragma once

#include <string>

#include "core/blueprint/nimbrel_3d_blueprint.h"

namespace nimbrel::testing {

// The blueprint the expedition store produces at the start of a climb.
inline Nimbrel3DBlueprint storeBlueprint() {
  // Values bind to members by position, and the last pair of braces leaves the node list empty.
  return {1,
          BlueprintSceneKind::defenseArena,
          "Alpine Pitch 3840m · 3 Pitons",
          "alpenglow",
          {{"altM", 3840.0}, {"pitons", 3.0}, {"windKt", 24.0}},
          {{"belayLocked", true}},
          {}};
}

// Keys are sorted and whole doubles carry no fraction, so 3840.0 is written as 3840. This text
// must change together with storeBlueprint().
inline constexpr const char* kStoreBlueprintJson =
    R"({"flags":{"belayLocked":true},"kind":"defenseArena","nodes":[],"parameters":{"altM":3840,"pitons":3,"windKt":24},"presetID":"alpenglow","schemaVersion":1,"title":"Alpine Pitch 3840m · 3 Pitons"})";

inline Nimbrel3DBlueprint blueprintWithNodes(std::size_t count) {
  Nimbrel3DBlueprint b = storeBlueprint();
  for (std::size_t i = 0; i < count; ++i) {
    const float f = static_cast<float>(i);
    // Kinds repeat after seven nodes. Node 4 is "piton_4" at x = 4 * 1.25 - 100 = -95 with yaw 12.
    b.nodes.push_back({"piton_" + std::to_string(i % 7), f * 1.25f - 100.0f, f * 0.5f, -f * 0.1f, f * 3.0f,
                       1.0f + f / 512.0f});
  }
  return b;
}

}  // namespace nimbrel::testing
