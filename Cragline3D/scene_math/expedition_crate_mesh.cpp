#include "scene_math/expedition_crate_mesh.h"

namespace cragline {

using nimbrel::Vec3f;

namespace {

const Vec3f kHalf{0.3f, 0.2f, 0.24f};
constexpr float kCentreY = -0.12f;  // the case's centre below the crate's origin

}  // namespace

MeshData makeCratePart(CratePart part) {
  MeshData mesh;
  switch (part) {
    case CratePart::shell:
      appendRoundedBox(mesh, kHalf, 0.035f, placedAt({0, kCentreY, 0}));
      break;
    case CratePart::band:
      appendRoundedBox(mesh, {kHalf.x + 0.004f, 0.035f, kHalf.z + 0.004f}, 0.03f, placedAt({0, kCentreY, 0}));
      break;
    case CratePart::straps:
      for (float x : {-0.17f, 0.17f}) {
        appendRoundedBox(mesh, {0.03f, kHalf.y + 0.008f, kHalf.z + 0.008f}, 0.006f,
                         placedAt({x, kCentreY, 0}));
        appendRoundedBox(mesh, {0.04f, 0.025f, 0.012f}, 0.006f,
                         placedAt({x, kCentreY + 0.05f, kHalf.z + 0.014f}));
      }
      break;
    case CratePart::fittings: {
      for (float sx : {-1.0f, 1.0f}) {
        for (float sy : {-1.0f, 1.0f}) {
          for (float sz : {-1.0f, 1.0f}) {
            appendRoundedBox(mesh, {0.045f, 0.045f, 0.045f}, 0.018f,
                             placedAt({sx * (kHalf.x - 0.03f), kCentreY + sy * (kHalf.y - 0.03f),
                                       sz * (kHalf.z - 0.03f)}));
          }
        }
      }
      const Vec3f apex{0.0f, 0.25f, 0.0f};
      for (float sx : {-1.0f, 1.0f}) {
        for (float sz : {-1.0f, 1.0f}) {
          const Vec3f foot{sx * (kHalf.x - 0.05f), kCentreY + kHalf.y + 0.02f, sz * (kHalf.z - 0.05f)};
          const LinkPose leg = ropeLinkPose(foot, apex);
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
