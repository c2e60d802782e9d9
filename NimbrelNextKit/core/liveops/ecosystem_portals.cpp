/*
 * Turns a compile-time table of literals into the list of portal destinations that callers share.
 * The list is built on the first call, when the hub's base URL is read once and joined to each
 * row's slug; later calls hand back the same vector without touching the table again.
 */
#include "core/liveops/ecosystem_portals.h"

#include "core/util/endpoints.h"

namespace nimbrel::NimbrelEcosystemPortals {

namespace {

// Holds plain literals so the table can be constexpr; links are kept as parts because the full
// preview URL depends on the hub base.
struct Row {
  const char* id;
  const char* title;
  const char* pitch;
  const char* icon;
  const char* accent;
  const char* scheme;
  const char* previewSlug;
};

constexpr Row kRows[] = {
    {"hearthloom", "Hearthloom 3D", "Step into a fireside loft and weave rugs that glow at dusk.",
     "flame.fill", "#F97316", "hearthloom3d", "hearthloom3d"},
    {"ateliernook", "Atelier Nook 3D", "Pull up a stool in a sunlit studio and throw porcelain by hand.",
     "paintpalette.fill", "#A78BFA", "ateliernook3d", "ateliernook3d"},
    {"tidewatch", "Tidewatch Marina 3D",
     "Moor at a harbour of lanterns and rig a schooner for the dawn tide.", "sailboat.fill", "#22D3EE",
     "tidewatch3d", "tidewatch3d"},
    {"orbitforge", "Orbit Forge 3D",
     "Bolt a station module together in low orbit, one torque wrench at a time.", "gearshape.2.fill",
     "#60A5FA", "orbitforge3d", "orbitforge3d"},
    {"greenhollow", "Greenhollow 3D", "Wander a misty glasshouse and graft rare ferns under the rain.",
     "leaf.fill", "#34D399", "greenhollow3d", "greenhollow3d"},
    {"bastionpeak", "Bastion Peak 3D", "Hold the ramparts with three friends as the storm front rolls in.",
     "shield.lefthalf.filled", "#F43F5E", "bastionpeak3d", "bastionpeak3d"},
    {"dominohall", "Domino Hall 3D", "Set four-player chains toppling through a lantern-lit hall.",
     "square.grid.3x3.fill", "#FBBF24", "dominohall3d", "dominohall3d"},
    {"cragline", "Cragline 3D", "Rope up with four co-op climbers and haul the pack to 3,840 m.",
     "figure.climbing", "#FACC15", "cragline3d", "cragline3d"},
    {"fairwaydunes", "Fairway Dunes 3D", "Play one-on-one links golf across windswept coastal dunes.",
     "figure.golf", "#84CC16", "fairwaydunes3d", "fairwaydunes3d"},
};

}  // namespace

const std::vector<EcosystemPortalDestination>& allDestinations() {
  // A function-local static is initialised once even when threads race to the first call, and the
  // returned reference stays valid until static destruction.
  static const std::vector<EcosystemPortalDestination> destinations = [] {
    const std::string hub = hubBaseUrl();
    std::vector<EcosystemPortalDestination> out;
    out.reserve(std::size(kRows));
    for (const Row& r : kRows) {
      out.push_back({r.id, r.title, r.pitch, r.icon, r.accent, std::string(r.scheme) + "://open",
                     hub + "/app/" + r.previewSlug});
    }
    return out;
  }();
  return destinations;
}

}  // namespace nimbrel::NimbrelEcosystemPortals
