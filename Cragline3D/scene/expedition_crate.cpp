/*
 * Builds the crate from rounded boxes, cylinders and a ring, gathering parts of one material into
 * a shared mesh before making its model. Positions are baked into the vertices, except for the
 * shackle, which is placed by its model.
 */
#include "scene/expedition_crate.h"

#include <QtQuick3D/private/qquick3dnode_p.h>
#include <QtQuick3D/private/qquick3dprincipledmaterial_p.h>

#include <cmath>

#include "scene/scene_parts.h"

namespace cragline {

using nimbrel::Vec3f;

QQuick3DNode* buildExpeditionCrate(QQuick3DNode* parent) {
  QQuick3DNode* root = makeNode(parent);
  auto* shell = makePbrMaterial(root, QColor::fromRgbF(0.93f, 0.36f, 0.07f), 0.48f);
  auto* strap = makePbrMaterial(root, QColor::fromRgbF(0.06f, 0.07f, 0.09f), 0.7f);
  auto* steel = makePbrMaterial(root, QColor::fromRgbF(0.72f, 0.74f, 0.77f), 0.3f, 0.95f);
  auto* band = makePbrMaterial(root, QColor::fromRgbF(0.95f, 0.82f, 0.1f), 0.5f);

  const Vec3f half{0.3f, 0.2f, 0.24f};
  // With half height 0.2, the lid is at y = 0.08.
  const float cy = -0.12f;  // crate centre below the node; the sling apex is at +0.25

  MeshData body;
  appendRoundedBox(body, half, 0.035f, placedAt({0, cy, 0}));
  makeMeshModel(root, body, shell);

  // Hazard band around the middle and two ratchet straps across the lid.
  MeshData bandMesh;
  // Stands 4 mm proud of the shell, as coincident faces would flicker. The straps stand 8 mm proud
  // and so pass over the band.
  appendRoundedBox(bandMesh, {half.x + 0.004f, 0.035f, half.z + 0.004f}, 0.03f, placedAt({0, cy, 0}));
  makeMeshModel(root, bandMesh, band);
  MeshData straps;
  for (float x : {-0.17f, 0.17f}) {
    appendRoundedBox(straps, {0.03f, half.y + 0.008f, half.z + 0.008f}, 0.006f, placedAt({x, cy, 0}));
    appendRoundedBox(straps, {0.04f, 0.025f, 0.012f}, 0.006f, placedAt({x, cy + 0.05f, half.z + 0.014f}));
  }
  makeMeshModel(root, straps, strap);

  // Corner guards and the sling: four steel legs from the top corners to the shackle.
  MeshData guards;
  for (float sx : {-1.0f, 1.0f}) {
    for (float sy : {-1.0f, 1.0f}) {
      for (float sz : {-1.0f, 1.0f}) {
        appendRoundedBox(
            guards, {0.045f, 0.045f, 0.045f}, 0.018f,
            placedAt({sx * (half.x - 0.03f), cy + sy * (half.y - 0.03f), sz * (half.z - 0.03f)}));
      }
    }
  }
  const Vec3f apex{0.0f, 0.25f, 0.0f};
  for (float sx : {-1.0f, 1.0f}) {
    for (float sz : {-1.0f, 1.0f}) {
      // Starts 0.02 above the lid, at y = 0.1. From there to the apex is about 0.35.
      const Vec3f foot{sx * (half.x - 0.05f), cy + half.y + 0.02f, sz * (half.z - 0.05f)};
      const LinkPose leg = ropeLinkPose(foot, apex);
      appendCylinder(guards, 0.009f, leg.scale.y, 8, placedAt(leg.position, leg.orientation));
    }
  }
  MeshData shackle;
  appendTorus(shackle, 0.035f, 0.009f, 16, 6);
  makeMeshModel(root, guards, steel);
  // The quarter turn about x stands the ring upright.
  makeMeshModel(root, shackle, steel, {0, 0.27f, 0}, {1.5707964f, 0, 0});
  return root;
}

}  // namespace cragline
