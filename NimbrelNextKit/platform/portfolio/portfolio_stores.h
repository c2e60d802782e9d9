// The pair of stores every portfolio record lives in: the app's local store and the shared store
// of all portfolio apps. A record is written to both with the same bytes, merged under both key
// locks with whatever either store already holds, so concurrent writers never lose an update.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/storage/folder_key_value_store.h"
#include "platform/storage/store_write_status.h"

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

  // What a merge makes of the stored copies: the bytes to store (no value leaves both stores
  // untouched), and which stored copies it could not decode.
  struct Merged {
    std::optional<std::string> bytes;
    bool localUnreadable = false;
    bool cloudUnreadable = false;
  };

  // Takes the key's lock in the local store, then in the shared store (always in that order, so
  // writers never deadlock), reads both copies and passes them to `merge` (called exactly once,
  // under the locks that could be taken), then stores the bytes it returns in each store that
  // does not already hold exactly them. A stored copy that cannot be read (the merge could not
  // decode it, or it is over the size limit) is first kept aside beside it (see
  // FolderKeyValueStore::keepAside) and that is said once on stderr. A store whose lock cannot
  // be taken is read but not written. Every store left unwritten is named, with the reason, in
  // the returned status and in one line on stderr.
  StoreWriteStatus mergeAndWrite(std::string_view key,
                                 const std::function<Merged(const Copies& stored)>& merge) const;

  // True when both stores are the same folder (then it is locked, read and written once):
  // the same device and inode, so a second path to one folder (a symlink or a bind mount) counts
  // as the same folder.
  bool sameFolder() const;
};

// Seconds since 1970-01-01 00:00 UTC.
double nowEpochSec();

}  // namespace nimbrel
