// nimbrel-kit companion: the companion-target description of an app.
#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli_args.h"
#include "command_registry.h"
#include "core/companion/nimbrel_spatial_ecosystem.h"

namespace nimbrel::cli {
namespace {

// Builds one ecosystem spec from an app name, a bundle ID and a scale, and prints it as a single
// line of JSON. run checks all three options before it calls buildUniversalSpec, then copies the
// targets, the tvOS profile and the stereo rig into the output field by field, with each matrix
// going through matrixJson. A field added to the spec therefore stays out of the JSON until it is
// listed here too.
constexpr const char* kUsage = "--app NAME --bundle ID --scale S   companion targets and their project YAML";

// The result is an array of columns, not rows: element [3][0] is the x of the fourth column. A
// reader that expects rows has to transpose it.
nlohmann::json matrixJson(const Mat4f& m) {
  nlohmann::json columns = nlohmann::json::array();
  for (const Vec4f& c : m.columns) columns.push_back({c.x, c.y, c.z, c.w});
  return columns;
}

int run(CommandContext& ctx) {
  ArgList args(ctx.args);
  const auto app = args.value("--app");
  const auto bundle = args.value("--bundle");
  const auto scaleText = args.value("--scale");
  if (!args.ok()) return ctx.usageError(args.error());
  if (!args.positional().empty() || !app || !bundle || !scaleText) return ctx.usageError();
  const auto scale = parseFloat(*scaleText);
  // Parsing alone is not enough, since NaN or infinity could spread into the rig's matrices, and
  // the JSON library writes such numbers as null.
  if (!scale || !std::isfinite(*scale)) return ctx.fail("--scale must be a finite number");
  const UniversalEcosystemSpec spec = NimbrelSpatialEcosystem::buildUniversalSpec(*app, *bundle, *scale);

  nlohmann::json targets = nlohmann::json::array();
  for (auto t : spec.supportedTargets) targets.push_back(std::string(rawValue(t)));
  const auto& tv = spec.tvOSProfile;
  const auto& rig = spec.visionOSStereoRig;
  const nlohmann::json out = {
      {"appName", spec.appName},
      {"bundleID", spec.bundleID},
      {"supportedTargets", targets},
      {"tvOSProfile",
       {{"targetWidth", tv.targetWidth},
        {"targetHeight", tv.targetHeight},
        {"overscanHorizontalInsetPt", tv.overscanHorizontalInsetPt},
        {"overscanVerticalInsetPt", tv.overscanVerticalInsetPt},
        {"supportsDualSenseController", tv.supportsDualSenseController},
        {"targetRefreshHz", tv.targetRefreshHz}}},
      {"visionOSStereoRig",
       {{"ipdMeters", rig.ipdMeters},
        {"leftEyeView", matrixJson(rig.leftEyeView)},
        {"rightEyeView", matrixJson(rig.rightEyeView)},
        {"tabletopModelMatrix", matrixJson(rig.tabletopModelMatrix)},
        {"scaleRatio", rig.scaleRatio}}},
      {"companionXcodeGenYAML", spec.companionXcodeGenYAML},
  };
  // By default dump throws on invalid UTF-8, and the name and bundle ID come from the command
  // line; the replace handler substitutes U+FFFD instead. The indent of -1 keeps the output on one
  // line.
  ctx.out << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  return 0;
}

const CommandRegistration reg{"companion", kUsage, &run};

}  // namespace
}  // namespace nimbrel::cli
