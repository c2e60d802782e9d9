#include "cragline_app.h"

#include "cragline_store.h"

namespace cragline {

CraglineStore& CraglineApp::store() {
  // Deliberately never destroyed: views may still read it while the application shuts down.
  static CraglineStore* const instance = new CraglineStore();
  return *instance;
}

}  // namespace cragline
