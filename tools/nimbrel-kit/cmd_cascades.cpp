// nimbrel-kit cascades: the light view-projection matrices of the two sun-shadow cascades.
#include <cmath>
#include <nlohmann/json.hpp>

#include "cli_args.h"
#include "command_registry.h"
#include "core/gpu/cascaded_shadow_matrices.h"
#include "kit_json_io.h"

namespace nimbrel::cli {
namespace {

constexpr const char* kUsage =
    "--sun X,Y,Z --camera X,Y,Z --forward X,Y,Z   both cascades' light matrices (columns, column-major)\n"
    "  --sun is the direction the sunlight travels (need not be normalised).";

// Needed because parseVec3() accepts "nan" and "inf" as components.
bool finite(const Vec3f& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Writes an array of four columns, each as x, y, z, w, so an element is addressed as
// [column][row]. Reading it by rows would give the transpose.
nlohmann::json matrixJson(const Mat4f& m) {
  nlohmann::json columns = nlohmann::json::array();
  for (const Vec4f& c : m.columns) columns.push_back({c.x, c.y, c.z, c.w});
  return columns;
}

bool finite(const Mat4f& m) {
  for (const Vec4f& c : m.columns) {
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z) || !std::isfinite(c.w))
      return false;
  }
  return true;
}

// Checks run from the command line inwards: shape of the arguments, each vector, the sun direction
// and finally the computed matrices. JSON is printed only after all of them pass.
int run(CommandContext& ctx) {
  const ArgList args(ctx.args);
  if (!args.ok()) return ctx.usageError(args.error());
  if (!args.positional().empty()) return ctx.usageError();
  Vec3f values[3];
  const char* names[3] = {"--sun", "--camera", "--forward"};
  // The position in `names` fixes the position in `values`, and the call below takes them as sun,
  // camera and forward in that order. Reordering one means reordering the others.
  for (int i = 0; i < 3; ++i) {
    const auto text = args.value(names[i]);
    if (!text) return ctx.usageError(std::string(names[i]) + " X,Y,Z is required");
    const auto v = parseVec3(*text);
    if (!v || !finite(*v)) return ctx.fail(std::string(names[i]) + " must be three finite numbers X,Y,Z");
    values[i] = *v;
  }
  // A zero vector has no direction, and scaling it to unit length would divide by zero.
  if (dot(values[0], values[0]) == 0.0f) return ctx.fail("--sun must not be the zero vector");
  const CascadedVSMUniforms u = CascadedShadowMatrices::updateCascades(values[0], values[1], values[2]);
  // Finite input can still overflow along the way: a component of 1e30 squared exceeds the largest
  // float, about 3.4e38. Testing the result catches this, and keeps values that JSON cannot
  // express as numbers out of the matrices.
  if (!finite(u.nearLightVP) || !finite(u.farLightVP)) {
    return ctx.fail("these vectors give no finite matrices (they are too large)");
  }
  printJson(ctx.out, {{"nearLightVP", matrixJson(u.nearLightVP)},
                      {"farLightVP", matrixJson(u.farLightVP)},
                      {"nearSplitDist", u.nearSplitDist},
                      {"farSplitDist", u.farSplitDist},
                      {"shadowBias", u.shadowBias},
                      {"pcfRadiusTexels", u.pcfRadiusTexels}});
  return 0;
}

const CommandRegistration reg{"cascades", kUsage, &run};

}  // namespace
}  // namespace nimbrel::cli
