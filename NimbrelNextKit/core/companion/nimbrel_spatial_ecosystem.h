// Describes how a portfolio app extends to a living-room console and a spatial tabletop
// headset: the console's output profile, a parallel-eye stereo rig over a virtual tabletop, and
// the companion project description (YAML) that declares both targets. Pure values, no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/mat4.h"
#include "core/util/vec.h"

namespace nimbrel {

enum class AppleEcosystemTarget { iOS, iPadOS, macOS, tvOSConsole, visionOSSpatialTabletop };

const std::vector<AppleEcosystemTarget>& allAppleEcosystemTargets();
std::string_view rawValue(AppleEcosystemTarget target);
std::optional<AppleEcosystemTarget> appleEcosystemTargetFromRaw(std::string_view raw);

struct TVOSLivingRoomProfile {
  long long targetWidth = 3840;
  long long targetHeight = 2160;
  double overscanHorizontalInsetPt = 90;
  double overscanVerticalInsetPt = 60;
  bool supportsDualSenseController = true;
  long long targetRefreshHz = 60;

  friend bool operator==(const TVOSLivingRoomProfile&, const TVOSLivingRoomProfile&) = default;
};

struct VisionOSTabletopStereoRig {
  float ipdMeters = 0;
  Mat4f leftEyeView;
  Mat4f rightEyeView;
  Mat4f tabletopModelMatrix;
  float scaleRatio = 1;

  friend bool operator==(const VisionOSTabletopStereoRig&, const VisionOSTabletopStereoRig&) = default;
};

struct UniversalEcosystemSpec {
  std::string appName;
  std::string bundleID;
  std::vector<AppleEcosystemTarget> supportedTargets;
  TVOSLivingRoomProfile tvOSProfile;
  VisionOSTabletopStereoRig visionOSStereoRig;
  std::string companionXcodeGenYAML;

  friend bool operator==(const UniversalEcosystemSpec&, const UniversalEcosystemSpec&) = default;
};

namespace NimbrelSpatialEcosystem {

// Right-handed view matrix; the camera looks along its own negative z axis. Degenerate input
// (eye equal to center, or up parallel to the view direction) yields non-finite entries.
Mat4f lookAtMatrix(const Vec3f& eye, const Vec3f& center, const Vec3f& up);

// Two parallel eyes `ipdMeters` apart looking at the tabletop, and the scene scaled by
// `worldScaleRatio` and moved to the tabletop centre.
VisionOSTabletopStereoRig makeVisionOSTabletopRig(const Vec3f& viewerHeadPos, const Vec3f& tabletopCenter,
                                                  float ipdMeters, float worldScaleRatio);

UniversalEcosystemSpec buildUniversalSpec(std::string_view appName, std::string_view bundleID,
                                          float tabletopScaleRatio);

}  // namespace NimbrelSpatialEcosystem

}  // namespace nimbrel
