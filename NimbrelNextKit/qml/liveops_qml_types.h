// The live-ops types the kit's QML sheets use, registered from here so that the platform
// library itself never depends on QML.
#pragma once

#include <QtQml/qqml.h>

#include "platform/liveops/nimbrel_ecosystem_hub_model.h"

namespace nimbrel {

// Made by the hub sheet; it draws on the shared live-ops catalog.
struct NimbrelEcosystemHubModelForeign {
  Q_GADGET
  QML_FOREIGN(nimbrel::NimbrelEcosystemHubModel)
  QML_NAMED_ELEMENT(NimbrelEcosystemHubModel)
};

}  // namespace nimbrel
