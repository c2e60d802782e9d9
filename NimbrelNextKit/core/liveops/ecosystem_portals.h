// The walk-in portals of the ecosystem hub: a fixed table of the portfolio's 3D apps, each with
// a one-line doorway pitch and a link to its web preview on the hub.
#pragma once

#include <string>
#include <vector>

namespace nimbrel {

struct EcosystemPortalDestination {
  std::string id;
  std::string title;
  std::string doorwayPitch;
  std::string icon;       // symbol name, mapped to a glyph by the UI
  std::string accentHex;  // "#RRGGBB"
  std::string urlScheme;  // "<scheme>://open"
  std::string webPreviewURL;

  friend bool operator==(const EcosystemPortalDestination&, const EcosystemPortalDestination&) = default;
};

namespace NimbrelEcosystemPortals {

// Nine destinations in display order; row 7 is Cragline 3D itself. Preview links follow the
// hub base URL in force when the table is first built.
const std::vector<EcosystemPortalDestination>& allDestinations();

}  // namespace NimbrelEcosystemPortals

}  // namespace nimbrel
