// The pair of stores every portfolio record lives in: the app's local store and the shared store
// of all portfolio apps. A record is written to both with the same bytes, merged under both key
// locks with whatever either store already holds, so concurrent writers never lose an update.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/storage/folder_key_value_store.h"

namespace nimbrel {

struct PortfolioStores {
  FolderKeyValueStore local;
  FolderKeyValueStore cloud;

  // localStoreDirectory() and sharedStoreDirectory(), resolved now.
  static PortfolioStores standard();

  // The stored bytes under `key` in each store (no value when absent or unreadable).
  struct Copies {
    std::optional<std::string> local;
    std::optional<std::string> cloud;
  };
  Copies read(std::string_view key) const;

  // Takes the key's lock in the local store, then in the shared store (always in that order, so
  // writers never deadlock), reads both copies and passes them to `merge`, which returns the
  // bytes to store or no value to leave both untouched. The bytes go to each store that does not
  // already hold exactly them; a store whose lock cannot be taken is read but not written. Returns
  // true only if both stores now hold the bytes.
  bool mergeAndWrite(std::string_view key,
                     const std::function<std::optional<std::string>(const Copies& stored)>& merge) const;

  // True when both stores are the same folder (then it is locked, read and written once).
  bool sameFolder() const;
};

// Seconds since 1970-01-01 00:00 UTC.
double nowEpochSec();

}  // namespace nimbrel
