// The climber figure built in code when no rig asset ships: a jointed body (pelvis, torso,
// head with helmet, two-part arms and legs, boots), a harness with leg loops and a small
// pack, posed through its joints. The figure's front is +z and its pelvis sits at the origin.
#pragma once

#include <QColor>
#include <QVector3D>

class QQuick3DNode;

namespace cragline {

struct ClimberLook {
  QColor jacket;
  QColor trousers;
  QColor helmet;
  QColor pack;
};

// Joint angles in radians (x, y, z Euler angles of each joint relative to its parent).
struct ClimberPose {
  QVector3D spine;
  QVector3D neck;
  QVector3D leftShoulder, leftElbow;
  QVector3D rightShoulder, rightElbow;
  QVector3D leftHip, leftKnee;
  QVector3D rightHip, rightKnee;
};

// Lead climber on the wall: right hand high at the top anchor, left hand on a lower hold,
// one foot high-stepping and the other bridged out.
ClimberPose leadClimberPose();
// Belayer on the ledge: feet apart, sitting back into the harness, both hands at the device.
ClimberPose belayerPose();

// Builds the figure under `parent` and returns its root node (the pelvis).
QQuick3DNode* buildClimberRig(QQuick3DNode* parent, const ClimberLook& look, const ClimberPose& pose);

}  // namespace cragline
