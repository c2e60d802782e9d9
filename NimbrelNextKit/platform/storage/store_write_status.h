// Where one save of a record went: for the local and the shared store, whether the store now
// holds the record and, if not, why. Callers that keep the record's own type as their result
// read this to learn whether the save reached the disk.
#pragma once

#include <filesystem>
#include <string>

namespace nimbrel {

struct StoreWriteStatus {
  struct Store {
    std::filesystem::path directory;
    bool written = false;  // the store holds the saved bytes (written now, or already there)
    std::string reason;    // why not, when not written
  };

  std::string key;
  Store local;
  Store cloud;
  bool oneFolder = false;  // both stores are the same folder, locked and written once

  bool ok() const { return local.written && cloud.written; }
  // Empty when ok; otherwise one clause per store that was not written, for example
  // "not saved to the local store (/home/u/.config/cragline3d/defaults): cannot replace KEY: Is a
  // directory".
  std::string describe() const;
};

}  // namespace nimbrel
