// A direct reader of blueprint JSON text: one pass over the bytes into the record, without
// building a general JSON value first. It accepts exactly what the general path accepts
// (nlohmann parsing + blueprintFromJsonValue); a document with repeated keys, where the last
// occurrence decides, is handed back to the general path.
#pragma once

#include <optional>
#include <string_view>

#include "core/blueprint/nimbrel_3d_blueprint.h"

namespace nimbrel::detail {

enum class BlueprintReadOutcome { read, unreadable, repeatedKeys };

// `text` must already be within the size and nesting limits of readBlueprintJson.
BlueprintReadOutcome readBlueprintJsonDirect(std::string_view text, Nimbrel3DBlueprint& out);

}  // namespace nimbrel::detail
