// A blueprint read from a command's stdin (blueprint JSON, at most 1 MiB), for the commands that
// take one: nothing, after a message naming what was expected, when stdin holds none.
#pragma once

#include <optional>

#include "command_registry.h"
#include "core/blueprint/nimbrel_3d_blueprint.h"
#include "kit_json_io.h"

namespace nimbrel::cli {

inline std::optional<Nimbrel3DBlueprint> readBlueprintInput(const CommandContext& ctx) {
  const auto text = readCappedInput(ctx);
  if (!text) return std::nullopt;
  auto blueprint = readBlueprintJson(*text);
  if (!blueprint) {
    ctx.fail(
        "stdin is not a blueprint (a JSON object with schemaVersion, kind, title, presetID, parameters, "
        "flags and nodes)");
  }
  return blueprint;
}

}  // namespace nimbrel::cli
