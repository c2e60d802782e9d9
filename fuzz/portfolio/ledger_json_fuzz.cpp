// Stored workspace ledgers come from files any app (or a sync tool) may have written. Any bytes
// must decode to a ledger or to nothing; a decoded ledger must write back, read back equal and
// merge idempotently.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/portfolio/universal_workspace_ledger.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using nimbrel::UniversalWorkspaceLedger;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto ledger = UniversalWorkspaceLedger::decodeJSON(text);
  if (!ledger) return 0;
  const auto bytes = ledger->encodeJSON();
  if (!bytes) std::abort();
  if (UniversalWorkspaceLedger::decodeJSON(*bytes) != ledger) std::abort();
  if (UniversalWorkspaceLedger::mergeCRDT(*ledger, *ledger) != *ledger) std::abort();
  if (ledger->canonicalSHA256().size() != 64) std::abort();
  return 0;
}
