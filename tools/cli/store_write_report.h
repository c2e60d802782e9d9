// A command that saves a record fails when the record did not reach both stores: it prints
// which store was left unwritten and why, and exits 1 rather than show the record as saved.
#pragma once

#include <optional>
#include <ostream>

#include "command_registry.h"
#include "platform/storage/store_write_status.h"

namespace nimbrel::cli {

// True (after a message naming the command, "<program> <group>[ <subcommand>]: ...") when the
// save did not reach both stores.
inline bool reportUnsaved(const CommandContext& ctx, const std::optional<StoreWriteStatus>& status) {
  if (status && status->ok()) return false;
  ctx.fail(status ? status->describe() : "nothing was saved");
  return true;
}

}  // namespace nimbrel::cli
