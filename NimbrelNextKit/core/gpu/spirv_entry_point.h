// Renames an entry point of a SPIR-V module. GLSL compilers always name the entry point "main";
// a kernel looked up by its own name gets that name in the module's OpEntryPoint.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace nimbrel {

// The module with the entry point `from` renamed to `to`; nothing when the words are not a
// well-formed module or have no such entry point.
std::optional<std::vector<std::uint32_t>> renameSpirvEntryPoint(std::span<const std::uint32_t> module,
                                                                std::string_view from, std::string_view to);

// Whether the module declares an entry point of that name.
bool spirvHasEntryPoint(std::span<const std::uint32_t> module, std::string_view name);

}  // namespace nimbrel
