// Makes the control pill's model a QML type of the kit's module. The model lives in the platform
// library, which knows nothing of QML; this declaration registers it from here.
#pragma once

#include <QtQml/qqml.h>

#include "platform/input/nimbrel_control_pill_model.h"

namespace nimbrel {

struct NimbrelControlPillModelForeign {
  Q_GADGET
  QML_FOREIGN(nimbrel::NimbrelControlPillModel)
  QML_NAMED_ELEMENT(NimbrelControlPillModel)
};

}  // namespace nimbrel
