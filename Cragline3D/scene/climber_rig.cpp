/*
 * Assembles a climber from simple meshes hung on a tree of joint nodes, so a pose is nothing but
 * the rotations given to those nodes. The spine node carries the pack, neck and arms, while the
 * legs hang from the root, so bending the spine leaves the legs in place. The two pose functions
 * supply angles in radians, and buildClimberRig applies them once while building.
 */
#include "scene/climber_rig.h"

#include <QtQuick3D/private/qquick3dnode_p.h>
#include <QtQuick3D/private/qquick3dprincipledmaterial_p.h>

#include "scene/scene_parts.h"

namespace cragline {

namespace {

// Radians per degree: the poses below are written in degrees and stored in radians.
constexpr float kDeg = 0.017453293f;

QVector3D deg(float x, float y, float z) {
  return QVector3D(x, y, z) * kDeg;
}

MeshData capsule(float radius, float length) {
  MeshData m;
  appendCapsule(m, radius, length, 14);
  return m;
}

MeshData roundedBox(float hx, float hy, float hz, float chamfer) {
  MeshData m;
  appendRoundedBox(m, {hx, hy, hz}, chamfer);
  return m;
}

// buildClimberRig fills this by position. The fields share one type, so reordering them without
// reordering that list would swap colours with no compile error.
struct Materials {
  QQuick3DPrincipledMaterial* jacket;
  QQuick3DPrincipledMaterial* trousers;
  QQuick3DPrincipledMaterial* helmet;
  QQuick3DPrincipledMaterial* pack;
  QQuick3DPrincipledMaterial* harness;
  QQuick3DPrincipledMaterial* skin;
  QQuick3DPrincipledMaterial* boot;
  QQuick3DPrincipledMaterial* metal;
};

// Upper and lower limb hanging along -y from a joint, ending in a hand or a boot.
void buildLimb(QQuick3DNode* parent, const Materials& mat, bool leg, float side, const QVector3D& at,
               const QVector3D& upperAngles, const QVector3D& lowerAngles) {
  const float upperLen = leg ? 0.42f : 0.29f;
  const float lowerLen = leg ? 0.42f : 0.27f;
  const float upperRadius = leg ? 0.075f : 0.055f;
  const float lowerRadius = leg ? 0.06f : 0.047f;
  QQuick3DPrincipledMaterial* cloth = leg ? mat.trousers : mat.jacket;

  // The joint sits at the node's origin and the mesh is centred half a length below it, so the
  // limb swings from its end. The lower node is a child placed at the upper part's far end: a
  // leg's knee is 0.42 below the hip and, with the leg straight, its lower end is at 0.84.
  QQuick3DNode* upper = makeNode(parent, at, upperAngles);
  makeMeshModel(upper, capsule(upperRadius, upperLen - upperRadius), cloth, {0, -upperLen * 0.5f, 0});
  QQuick3DNode* lower = makeNode(upper, {0, -upperLen, 0}, lowerAngles);
  makeMeshModel(lower, capsule(lowerRadius, lowerLen - lowerRadius), cloth, {0, -lowerLen * 0.5f, 0});
  if (leg) {
    // Shifted 0.045 towards +z, the figure's front, so the toe reaches further out than the heel.
    makeMeshModel(lower, roundedBox(0.058f, 0.055f, 0.13f, 0.03f), mat.boot, {0, -lowerLen - 0.02f, 0.045f});
    // Gaiter cuff where trouser meets boot.
    makeMeshModel(lower, capsule(0.066f, 0.03f), mat.boot, {0, -lowerLen + 0.05f, 0});
  } else {
    // The hand reuses the boot material, so it looks like a dark glove.
    makeMeshModel(lower, capsule(0.05f, 0.05f), mat.boot, {0, -lowerLen - 0.02f, 0});
    (void)side;
  }
}

}  // namespace

ClimberPose leadClimberPose() {
  ClimberPose p;
  p.spine = deg(-8, 0, 0);
  p.neck = deg(-28, 12, 0);  // looking up the pitch
  // Limbs hang along -y at zero, so -160 about x swings the arm forward and up, nearly overhead.
  p.rightShoulder = deg(-160, 0, 14);
  p.rightElbow = deg(-18, 0, 0);
  p.leftShoulder = deg(-30, 0, -28);
  p.leftElbow = deg(-55, 0, 0);
  p.leftHip = deg(-62, 0, -14);
  // The knee adds to the hip's turn: about x, -62 brings the thigh forward and +92 folds the shin
  // back to 30 behind vertical.
  p.leftKnee = deg(92, 0, 0);
  p.rightHip = deg(-12, 0, 22);
  p.rightKnee = deg(28, 0, 0);
  return p;
}

ClimberPose belayerPose() {
  ClimberPose p;
  p.spine = deg(14, 0, 0);  // sitting back against the rope
  p.neck = deg(-30, -10, 0);
  p.rightShoulder = deg(-38, 0, 16);
  p.rightElbow = deg(-82, 0, 0);
  p.leftShoulder = deg(-52, 0, -18);
  p.leftElbow = deg(-76, 0, 0);
  p.leftHip = deg(-24, 0, -10);
  p.leftKnee = deg(30, 0, 0);
  p.rightHip = deg(-8, 0, 12);
  p.rightKnee = deg(14, 0, 0);
  return p;
}

QQuick3DNode* buildClimberRig(QQuick3DNode* parent, const ClimberLook& look, const ClimberPose& pose) {
  QQuick3DNode* root = makeNode(parent);
  // Made anew for each figure, so two climbers can differ in colour. The last four are fixed and
  // do not come from the look.
  Materials mat{makePbrMaterial(root, look.jacket, 0.72f),
                makePbrMaterial(root, look.trousers, 0.85f),
                makePbrMaterial(root, look.helmet, 0.35f),
                makePbrMaterial(root, look.pack, 0.8f),
                makePbrMaterial(root, QColor::fromRgbF(0.08f, 0.09f, 0.11f), 0.6f),
                makePbrMaterial(root, QColor::fromRgbF(0.78f, 0.56f, 0.43f), 0.6f),
                makePbrMaterial(root, QColor::fromRgbF(0.16f, 0.14f, 0.13f), 0.7f),
                makePbrMaterial(root, QColor::fromRgbF(0.78f, 0.79f, 0.82f), 0.28f, 0.9f)};

  // Pelvis with harness: waist belt, belay loop and gear loops with a few carabiners.
  makeMeshModel(root, roundedBox(0.16f, 0.09f, 0.1f, 0.05f), mat.trousers, {0, -0.02f, 0});
  MeshData belt;
  // The 0.7 in z turns the ring into an oval about 0.11 deep, close to the pelvis box's half depth
  // of 0.1.
  appendTorus(belt, 0.158f, 0.022f, 28, 8, scaledBy({1.0f, 1.0f, 0.7f}));
  makeMeshModel(root, belt, mat.harness, {0, 0.06f, 0});
  MeshData belayLoop;
  appendTorus(belayLoop, 0.045f, 0.012f, 16, 6);
  makeMeshModel(root, belayLoop, mat.metal, {0, -0.02f, 0.11f}, deg(90, 0, 0));
  // One pass per side; multiplying x and the tilt by side mirrors the parts.
  for (float side : {-1.0f, 1.0f}) {
    MeshData legLoop;
    appendTorus(legLoop, 0.085f, 0.016f, 20, 6);
    makeMeshModel(root, legLoop, mat.harness, {side * 0.09f, -0.11f, 0.0f}, deg(0, 0, side * 12));
    MeshData biner;
    appendTorus(biner, 0.03f, 0.007f, 12, 5, scaledBy({0.7f, 1.0f, 1.3f}));
    makeMeshModel(root, biner, mat.metal, {side * 0.15f, -0.02f, -0.03f}, deg(90, 0, 0));
  }

  QQuick3DNode* spine = makeNode(root, {0, 0.06f, 0}, pose.spine);
  makeMeshModel(spine, roundedBox(0.175f, 0.235f, 0.115f, 0.07f), mat.jacket, {0, 0.24f, 0});
  // Pack on the back with a lid, compression strap and a coil of spare rope.
  makeMeshModel(spine, roundedBox(0.14f, 0.19f, 0.08f, 0.05f), mat.pack, {0, 0.26f, -0.18f});
  makeMeshModel(spine, roundedBox(0.145f, 0.05f, 0.09f, 0.035f), mat.harness, {0, 0.45f, -0.18f});
  MeshData coil;
  appendTorus(coil, 0.1f, 0.026f, 24, 8);
  makeMeshModel(spine, coil, mat.harness, {0, 0.12f, -0.26f}, deg(90, 0, 0));

  QQuick3DNode* neck = makeNode(spine, {0, 0.5f, 0}, pose.neck);
  makeMeshModel(neck, capsule(0.045f, 0.05f), mat.skin, {0, 0.02f, 0});
  MeshData head;
  appendSphere(head, 0.1f, 20);
  makeMeshModel(neck, head, mat.skin, {0, 0.15f, 0.01f});
  MeshData helmet;
  // 0.022 larger than the head and centred 0.02 higher, so the shell clears the skull.
  appendSphere(helmet, 0.122f, 24, 1.75f);
  makeMeshModel(neck, helmet, mat.helmet, {0, 0.17f, 0});
  makeMeshModel(neck, roundedBox(0.03f, 0.018f, 0.012f, 0.008f), mat.metal, {0, 0.24f, 0.105f});

  buildLimb(spine, mat, false, -1.0f, {-0.215f, 0.42f, 0}, pose.leftShoulder, pose.leftElbow);
  buildLimb(spine, mat, false, 1.0f, {0.215f, 0.42f, 0}, pose.rightShoulder, pose.rightElbow);
  // Attached to root, not spine. The hip offsets are therefore measured from the pelvis centre,
  // while the shoulders above are measured from the spine joint.
  buildLimb(root, mat, true, -1.0f, {-0.095f, -0.06f, 0}, pose.leftHip, pose.leftKnee);
  buildLimb(root, mat, true, 1.0f, {0.095f, -0.06f, 0}, pose.rightHip, pose.rightKnee);
  return root;
}

}  // namespace cragline
