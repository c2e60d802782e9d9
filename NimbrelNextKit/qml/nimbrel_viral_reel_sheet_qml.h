// The reel sheet's model in QML, under its own name: created by NimbrelViralReelSheet or handed
// in from C++ (where the snapshot source, the output and the file manager are set).
#pragma once

#include <QtQml/qqml.h>

#include "platform/reel/nimbrel_viral_reel_sheet_model.h"

namespace nimbrel {

struct NimbrelViralReelSheetModelForeign {
  Q_GADGET
  QML_FOREIGN(nimbrel::NimbrelViralReelSheetModel)
  QML_NAMED_ELEMENT(NimbrelViralReelSheetModel)
};

}  // namespace nimbrel
