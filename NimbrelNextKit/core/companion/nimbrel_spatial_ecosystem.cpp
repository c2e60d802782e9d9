/*
 * Builds view and model matrices for a stereo tabletop scene and assembles them with fixed console
 * settings and generated YAML into one spec. One table pairs each target with its name and drives
 * the list and the lookups in both directions, so a new target needs a row there. Both rig
 * builders go through lookAtMatrix for the eyes and uniformScaleThenTranslate for the scene.
 */
#include "core/companion/nimbrel_spatial_ecosystem.h"

#include <array>
#include <cmath>

namespace nimbrel {

namespace {

constexpr std::array<std::pair<AppleEcosystemTarget, std::string_view>, 5> kTargets = {{
    {AppleEcosystemTarget::iOS, "iOS"},
    {AppleEcosystemTarget::iPadOS, "iPadOS"},
    {AppleEcosystemTarget::macOS, "macOS"},
    {AppleEcosystemTarget::tvOSConsole, "tvOSConsole"},
    {AppleEcosystemTarget::visionOSSpatialTabletop, "visionOSSpatialTabletop"},
}};

// A zero vector divides by zero and comes out non-finite.
Vec3f normalized(const Vec3f& v) {
  const float inv = 1.0f / std::sqrt(dot(v, v));
  return v * inv;
}

// Maps p to s * p + t, so the translation itself is not scaled: with s = 0.5 and t = (0, 1, 0),
// the point (2, 0, 0) lands on (1, 1, 0).
Mat4f uniformScaleThenTranslate(float s, const Vec3f& t) {
  Mat4f m;
  m.columns[0] = {s, 0, 0, 0};
  m.columns[1] = {0, s, 0, 0};
  m.columns[2] = {0, 0, s, 0};
  m.columns[3] = {t.x, t.y, t.z, 1};
  return m;
}

// The companion project's target block; `platform`, `deployment`, `bundleSuffix` and
// `modeSetting` are what differ between the console and the headset.
std::string targetBlock(std::string_view appName, std::string_view bundleID, std::string_view nameSuffix,
                        std::string_view platform, std::string_view deployment, std::string_view bundleSuffix,
                        std::string_view modeSetting) {
  std::string s;
  // Indentation carries the YAML structure: two spaces nest the block under "targets:". The name
  // and bundle ID go in verbatim, so "Demo" with suffix "TV" gives the key "DemoTV".
  s += "  ";
  s += appName;
  s += nameSuffix;
  s += ":\n";
  s += "    type: application\n";
  s += "    platform: ";
  s += platform;
  s += "\n";
  // Quoted so that YAML reads a version such as 18.0 as text and not as a number.
  s += "    deploymentTarget: \"";
  s += deployment;
  s += "\"\n";
  s += "    sources:\n";
  s += "      - path: Sources\n";
  s += "      - path: Resources/Assets.xcassets\n";
  s += "    settings:\n";
  s += "      base:\n";
  s += "        PRODUCT_BUNDLE_IDENTIFIER: ";
  s += bundleID;
  s += bundleSuffix;
  s += "\n";
  s += "        ";
  s += modeSetting;
  s += ": YES\n";
  s += "        SWIFT_VERSION: \"6.0\"\n";
  s += "    dependencies:\n";
  s += "      - package: NimbrelNextKit\n";
  s += "        product: NimbrelNextKit";
  return s;
}

}  // namespace

const std::vector<AppleEcosystemTarget>& allAppleEcosystemTargets() {
  // Built once on first use, in table order; the returned reference stays valid for later calls.
  static const std::vector<AppleEcosystemTarget> all = [] {
    std::vector<AppleEcosystemTarget> v;
    for (const auto& [target, raw] : kTargets) v.push_back(target);
    return v;
  }();
  return all;
}

std::string_view rawValue(AppleEcosystemTarget target) {
  for (const auto& [t, raw] : kTargets) {
    if (t == target) return raw;
  }
  return {};
}

// The match is exact and case-sensitive: "ios" gives nothing.
std::optional<AppleEcosystemTarget> appleEcosystemTargetFromRaw(std::string_view raw) {
  for (const auto& [t, r] : kTargets) {
    if (r == raw) return t;
  }
  return std::nullopt;
}

namespace NimbrelSpatialEcosystem {

Mat4f lookAtMatrix(const Vec3f& eye, const Vec3f& center, const Vec3f& up) {
  const Vec3f z = normalized(eye - center);
  const Vec3f x = normalized(cross(up, z));
  // z and x are perpendicular unit vectors, so y has unit length without normalizing.
  const Vec3f y = cross(z, x);
  Mat4f m;
  // The camera axes form the rows, hence one component of each per column. The last column moves
  // the eye to the origin: from (0, 0, 5) towards the origin with y up it is (0, 0, -5, 1), which
  // puts the centre 5 units ahead on negative z.
  m.columns[0] = {x.x, y.x, z.x, 0};
  m.columns[1] = {x.y, y.y, z.y, 0};
  m.columns[2] = {x.z, y.z, z.z, 0};
  m.columns[3] = {-dot(x, eye), -dot(y, eye), -dot(z, eye), 1};
  return m;
}

VisionOSTabletopStereoRig makeVisionOSTabletopRig(const Vec3f& h, const Vec3f& t, float ipdMeters,
                                                  float worldScaleRatio) {
  const float half = 0.5f * ipdMeters;
  const Vec3f up{0, 1, 0};
  VisionOSTabletopStereoRig rig;
  rig.ipdMeters = ipdMeters;
  // Eye and target shift together along world x, which keeps the two view directions parallel
  // instead of converging on the centre. The up vector is fixed, so the head must not be straight
  // above or below the tabletop centre.
  rig.leftEyeView = lookAtMatrix({h.x - half, h.y, h.z}, {t.x - half, t.y, t.z}, up);
  rig.rightEyeView = lookAtMatrix({h.x + half, h.y, h.z}, {t.x + half, t.y, t.z}, up);
  rig.tabletopModelMatrix = uniformScaleThenTranslate(worldScaleRatio, t);
  rig.scaleRatio = worldScaleRatio;
  return rig;
}

UniversalEcosystemSpec buildUniversalSpec(std::string_view appName, std::string_view bundleID,
                                          float tabletopScaleRatio) {
  UniversalEcosystemSpec spec;
  spec.appName = appName;
  spec.bundleID = bundleID;
  spec.supportedTargets = allAppleEcosystemTargets();
  spec.tvOSProfile = TVOSLivingRoomProfile{};
  // The same rig makeVisionOSTabletopRig gives for a head at (0, 0.85, 1.15), a table at the
  // origin and 0.063 between the eyes; 0.0315 is half of that and must change with it.
  spec.visionOSStereoRig.ipdMeters = 0.063f;
  spec.visionOSStereoRig.leftEyeView = lookAtMatrix({-0.0315f, 0.85f, 1.15f}, {-0.0315f, 0, 0}, {0, 1, 0});
  spec.visionOSStereoRig.rightEyeView = lookAtMatrix({0.0315f, 0.85f, 1.15f}, {0.0315f, 0, 0}, {0, 1, 0});
  spec.visionOSStereoRig.tabletopModelMatrix = uniformScaleThenTranslate(tabletopScaleRatio, {0, 0, 0});
  spec.visionOSStereoRig.scaleRatio = tabletopScaleRatio;

  // A block ends without a newline, so the two added here end its last line and leave one blank
  // line before the next.
  spec.companionXcodeGenYAML =
      "# One-Codebase Companion Targets (tvOS Living-Room Console + visionOS Spatial Tabletop)\ntargets:\n" +
      targetBlock(appName, bundleID, "TV", "tvOS", "18.0", ".tv", "SUPPORTS_GAME_CONTROLLER") + "\n\n" +
      targetBlock(appName, bundleID, "Vision", "visionOS", "2.0", ".vision", "SPATIAL_TABLETOP_MODE");
  return spec;
}

}  // namespace NimbrelSpatialEcosystem

}  // namespace nimbrel
