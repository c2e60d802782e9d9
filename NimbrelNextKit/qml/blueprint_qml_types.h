// Makes the blueprint share sheet's model a QML type of the kit's module. The model lives in the
// platform library, which knows nothing of QML; these declarations register it from here.
#pragma once

#include <QtQml/qqml.h>

#include "platform/blueprint/nimbrel_blueprint_share_sheet_model.h"

namespace nimbrel {

struct NimbrelBlueprintShareSheetModelForeign {
  Q_GADGET
  QML_FOREIGN(nimbrel::NimbrelBlueprintShareSheetModel)
  QML_NAMED_ELEMENT(NimbrelBlueprintShareSheetModel)
};

}  // namespace nimbrel
