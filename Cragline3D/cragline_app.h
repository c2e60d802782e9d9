// The program's one expedition: the store is made the first time anything asks for it and
// lives until the process ends, so a window that is closed and opened again shows the same
// expedition.
#pragma once

namespace cragline {

class CraglineStore;

class CraglineApp {
 public:
  static CraglineStore& store();
};

}  // namespace cragline
