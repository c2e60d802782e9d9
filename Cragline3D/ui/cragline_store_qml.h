// Makes the expedition store a typed QML type of the Cragline3D module, so views declare
// `property CraglineStore store`. The store itself lives in the app library, which knows nothing
// of QML; this registers it from here. QML cannot create one: the app owns the single store and
// hands it to the window.
#pragma once

#include <QtQml/qqml.h>

#include "cragline_store.h"

namespace cragline {

struct CraglineStoreForeign {
  Q_GADGET
  QML_FOREIGN(cragline::CraglineStore)
  QML_NAMED_ELEMENT(CraglineStore)
  QML_UNCREATABLE("The app owns the one expedition store and hands it to the window.")
};

}  // namespace cragline
