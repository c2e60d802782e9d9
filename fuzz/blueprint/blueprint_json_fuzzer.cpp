// Blueprint JSON from outside (stdin of the tool, ledger entries, decoded share codes): reading
// must reject or accept without crashing, and an accepted blueprint must write and read back
// to the same value. The direct reader and the general JSON path must give the same verdict.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/blueprint/nimbrel_3d_blueprint.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbrel;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto blueprint = readBlueprintJson(text);
  if (blueprint != readBlueprintJsonGeneral(text)) std::abort();
  if (!blueprint) return 0;
  const auto written = writeBlueprintJson(*blueprint);
  if (!written || readBlueprintJson(*written) != blueprint) std::abort();
  return 0;
}
