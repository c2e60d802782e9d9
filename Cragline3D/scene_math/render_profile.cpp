/*
 * Picks render settings from the OpenGL renderer's name or an explicit request, and turns settings
 * into mesh segment counts and a console line. A request that names a profile wins; otherwise the
 * renderer's name is searched for a software rasteriser. The functions keep no state.
 */
#include "scene_math/render_profile.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace cragline {

RenderProfile qualityProfile() {
  return {"quality", 4, 2048, 1.0f, 1.0f};
}
RenderProfile softwareProfile() {
  return {"software", 0, 256, 0.5f, 0.35f};
}

int scaledSegments(int full, float meshDetail, int minimum) {
  if (!std::isfinite(meshDetail)) return full;
  const float detail = std::clamp(meshDetail, 0.0f, 1.0f);
  // 176 segments at detail 0.35 give 61.6, rounded to 62. Lowering the minimum to full keeps the
  // bounds in order, as std::clamp requires, when a mesh has fewer segments than the minimum.
  return std::clamp(static_cast<int>(std::lround(static_cast<float>(full) * detail)), std::min(minimum, full),
                    full);
}

bool isSoftwareRenderer(std::string_view glRenderer) {
  std::string lower(glRenderer);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("llvmpipe") != std::string::npos || lower.find("softpipe") != std::string::npos;
}

RenderProfile chooseRenderProfile(std::string_view glRenderer, std::string_view requested) {
  // The match is exact, so "Quality" falls through to detection.
  if (requested == "quality") return qualityProfile();
  if (requested == "software") return softwareProfile();
  return isSoftwareRenderer(glRenderer) ? softwareProfile() : qualityProfile();
}

std::string describeRenderProfile(const RenderProfile& profile, std::string_view glRenderer) {
  std::string line = "cragline3d: renderer \"";
  line += glRenderer.empty() ? std::string_view("unknown") : glRenderer;
  line += "\", " + profile.name + " profile (";
  line +=
      profile.msaaSamples > 0 ? std::to_string(profile.msaaSamples) + "x multisampling" : "no multisampling";
  line += ", " + std::to_string(profile.shadowMapSize) + " shadow map";
  // Adding 0.5 before the cast rounds to the nearest percent.
  if (profile.renderScale < 1.0f)
    line +=
        ", 3D at " + std::to_string(static_cast<int>(profile.renderScale * 100.0f + 0.5f)) + "% resolution";
  if (profile.meshDetail < 1.0f)
    line +=
        ", meshes at " + std::to_string(static_cast<int>(profile.meshDetail * 100.0f + 0.5f)) + "% detail";
  line += ")";
  return line;
}

}  // namespace cragline
