// The summit massif built in code when no cliff asset ships: the granite face of the pitch
// and a ring of distant peaks standing out of the cloud sea.
#pragma once

class QQmlEngine;
class QQuick3DNode;

namespace cragline {

// The face wears the kit's weathered concrete-grey rock material, made with `engine`.
// `meshDetail` (0, 1] scales the face's grid: the same surface, sampled more coarsely.
void buildCliffSubstitute(QQuick3DNode* parent, QQmlEngine& engine, float meshDetail = 1.0f);

}  // namespace cragline
