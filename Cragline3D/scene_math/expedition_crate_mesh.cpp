/*
 * Builds each crate part as its own mesh in the crate's frame, with the case centred at y = -0.1
 * and its lid at 0.07. Rounded boxes, leg cylinders and a ring are appended to a fresh mesh on
 * each call, with no state shared between calls. The ring alone is made around the origin, not at
 * the sling's apex.
 */
#include "scene_math/expedition_crate_mesh.h"

namespace cragline {

using nimbrel::Vec3f;

namespace {

constexpr Vec3f kHalf = kCrateCaseHalfExtents;
constexpr float kCentreY = -kCrateCaseCentreBelowOrigin;

}  // namespace

MeshData makeCratePart(CratePart part) {
  MeshData mesh;
  switch (part) {
    case CratePart::shell:
      appendRoundedBox(mesh, kHalf, 0.025f, placedAt({0, kCentreY, 0}));
      break;
    case CratePart::band:
      appendRoundedBox(mesh, {kHalf.x + 0.004f, 0.03f, kHalf.z + 0.004f}, 0.022f, placedAt({0, kCentreY, 0}));
      break;
    case CratePart::straps:
      for (float x : {-0.08f, 0.08f}) {
        // Standing 6 mm proud against the band's 4 mm keeps the strap in front of the band where
        // they cross, instead of sharing a plane with it.
        appendRoundedBox(mesh, {0.022f, kHalf.y + 0.006f, kHalf.z + 0.006f}, 0.005f,
                         placedAt({x, kCentreY, 0}));
        appendRoundedBox(mesh, {0.03f, 0.02f, 0.01f}, 0.005f,
                         placedAt({x, kCentreY + 0.05f, kHalf.z + 0.012f}));
      }
      break;
    case CratePart::fittings: {
      for (float sx : {-1.0f, 1.0f}) {
        for (float sy : {-1.0f, 1.0f}) {
          for (float sz : {-1.0f, 1.0f}) {
            appendRoundedBox(mesh, {0.032f, 0.032f, 0.032f}, 0.012f,
                             placedAt({sx * (kHalf.x - 0.022f), kCentreY + sy * (kHalf.y - 0.022f),
                                       sz * (kHalf.z - 0.022f)}));
          }
        }
      }
      const Vec3f apex{0.0f, 0.25f, 0.0f};
      for (float sx : {-1.0f, 1.0f}) {
        for (float sz : {-1.0f, 1.0f}) {
          const Vec3f foot{sx * (kHalf.x - 0.04f), kCentreY + kHalf.y + 0.015f, sz * (kHalf.z - 0.03f)};
          const LinkPose leg = ropeLinkPose(foot, apex);
          // The link's length goes in as the cylinder's height, not as a scale, so the placement
          // only moves and turns the leg.
          appendCylinder(mesh, 0.009f, leg.scale.y, 8, placedAt(leg.position, leg.orientation));
        }
      }
      break;
    }
    case CratePart::shackle:
      appendTorus(mesh, 0.035f, 0.009f, 16, 6);
      break;
  }
  return mesh;
}

}  // namespace cragline
