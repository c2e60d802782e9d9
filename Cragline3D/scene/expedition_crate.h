// The hauled crate built in code when no crate asset ships: a rugged case with ratchet
// straps, steel corner guards, a hazard band and a four-leg sling that meets the haul line
// 0.25 m above the crate node (where the scene hangs it from the rope's end).
#pragma once

class QQuick3DNode;

namespace cragline {

QQuick3DNode* buildExpeditionCrate(QQuick3DNode* parent);

}  // namespace cragline
