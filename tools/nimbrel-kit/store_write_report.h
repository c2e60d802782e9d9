// A command that saves a record fails when the record did not reach both stores: it prints
// which store was left unwritten and why, and exits 1 rather than show the record as saved.
#pragma once

#include <optional>
#include <ostream>

#include "platform/storage/store_write_status.h"

namespace nimbrel::cli {

// True (after a message on `err`) when the save did not reach both stores.
inline bool reportUnsaved(std::ostream& err, const char* command,
                          const std::optional<StoreWriteStatus>& status) {
  if (status && status->ok()) return false;
  err << "nimbrel-kit " << command << ": " << (status ? status->describe() : "nothing was saved") << '\n';
  return true;
}

}  // namespace nimbrel::cli
