// The summit massif built in code when no cliff asset ships: the granite face of the pitch
// and a ring of distant peaks standing out of the cloud sea.
#pragma once

class QQuick3DNode;

namespace cragline {

void buildCliffSubstitute(QQuick3DNode* parent);

}  // namespace cragline
