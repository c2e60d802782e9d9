// Render cost settings. On a real GPU the scene renders with 4x multisampling and a
// 2048 x 2048 sun shadow map at full resolution; on a software rasteriser (Mesa llvmpipe or
// softpipe) multisampling goes, the shadow map shrinks, the 3D view renders at half
// resolution and the large procedural meshes use about a third of the tessellation (at half
// resolution a cell of the tower's face is still only a few pixels wide), so the window stays
// interactive. The scene content never changes: the same objects, shapes and materials.
#pragma once

#include <string>
#include <string_view>

namespace cragline {

struct RenderProfile {
  std::string name;     // "quality" or "software"
  int msaaSamples = 4;  // 0 turns multisampling off
  int shadowMapSize = 2048;
  // Fraction of the window's resolution the 3D view renders at (scaled up to fill it).
  float renderScale = 1.0f;
  // Fraction of the full tessellation for the large procedural meshes (the cliff face and the
  // cloud puffs). A CPU rasteriser transforms every vertex on one thread, so vertex count
  // costs it more than pixels do.
  float meshDetail = 1.0f;

  friend bool operator==(const RenderProfile&, const RenderProfile&) = default;
};

RenderProfile qualityProfile();
RenderProfile softwareProfile();

// A mesh's segment count for a profile's `meshDetail`: `full` scaled and rounded, never below
// `minimum` nor above `full`; a detail that is not a number gives `full`.
int scaledSegments(int full, float meshDetail, int minimum);

// True when the OpenGL renderer string names a CPU rasteriser.
bool isSoftwareRenderer(std::string_view glRenderer);

// The profile for a renderer; `requested` ("quality" or "software", from the
// CRAGLINE_RENDER_PROFILE setting) wins when it names a profile, anything else is ignored.
RenderProfile chooseRenderProfile(std::string_view glRenderer, std::string_view requested = {});

// One line for the console: which renderer was found and what that means.
std::string describeRenderProfile(const RenderProfile& profile, std::string_view glRenderer);

}  // namespace cragline
