// The kit's portable description of one 3D scene setup, shared between people and devices as
// JSON, share codes, room invites and ledger entries.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/blueprint/blueprint_scene_kind.h"

namespace nimbrel {

// One object placed in the scene. `kind` is the app's own label; the kit gives it no meaning.
struct BlueprintPlacedNode {
  std::string kind;
  float x;
  float y;
  float z;
  float yawDeg;  // rotation about the vertical (y) axis
  float scale;

  friend bool operator==(const BlueprintPlacedNode&, const BlueprintPlacedNode&) = default;
};

struct Nimbrel3DBlueprint {
  std::int64_t schemaVersion;
  BlueprintSceneKind kind;
  std::string title;
  std::string presetID;
  std::map<std::string, double> parameters;
  std::map<std::string, bool> flags;
  std::vector<BlueprintPlacedNode> nodes;

  friend bool operator==(const Nimbrel3DBlueprint&, const Nimbrel3DBlueprint&) = default;
};

// Largest blueprint JSON text that reading accepts, and the deepest nesting it will look at.
inline constexpr std::size_t kMaxBlueprintJsonBytes = 4u << 20;
inline constexpr std::size_t kMaxBlueprintJsonDepth = 64;

// The JSON form: one compact object, keys sorted at every level (see writeCanonicalJson).
// Nothing when a number is NaN or infinite, or a text is not valid UTF-8.
std::optional<std::string> writeBlueprintJson(const Nimbrel3DBlueprint& blueprint);
std::optional<nlohmann::json> blueprintJsonValue(const Nimbrel3DBlueprint& blueprint);

// Every declared key is required, in any order, with its JSON type; unknown keys are ignored;
// no range rule is applied. Text that is not JSON, too large or too deeply nested, or that
// misses a key or has a value of the wrong type, gives nothing.
std::optional<Nimbrel3DBlueprint> readBlueprintJson(std::string_view text);
std::optional<Nimbrel3DBlueprint> blueprintFromJsonValue(const nlohmann::json& value);
// The same rules through a general JSON value; readBlueprintJson gives the same answer faster.
std::optional<Nimbrel3DBlueprint> readBlueprintJsonGeneral(std::string_view text);

}  // namespace nimbrel
