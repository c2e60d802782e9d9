// The hauled crate's meshes when no crate asset ships: a slim rugged case with a hazard band,
// two ratchet straps, steel corner guards and a four-leg sling whose apex meets the haul line
// 0.25 m above the crate's origin (where the scene hangs it from the rope's end). The case is
// sized to hang clear of the belayer at full haul and full sway. Pure C++;
// ExpeditionCrate.qml gives each part its material.
#pragma once

#include "scene_math/mesh_data.h"

namespace cragline {

enum class CratePart {
  shell,     // the case
  band,      // the hazard band around its middle
  straps,    // two straps over the lid with their ratchets
  fittings,  // eight corner guards and the sling's four legs
  shackle,   // the ring at the sling's apex, upright about +y (the scene turns it)
};

// Half extents of the case and its centre's height below the crate's origin (metres).
inline constexpr nimbrel::Vec3f kCrateCaseHalfExtents{0.15f, 0.17f, 0.085f};
inline constexpr float kCrateCaseCentreBelowOrigin = 0.1f;

MeshData makeCratePart(CratePart part);

}  // namespace cragline
