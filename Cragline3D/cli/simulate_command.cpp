// cragline3d simulate: runs a fresh expedition store headless and prints its state.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "cli_args.h"
#include "command_registry.h"
#include "core/util/canonical_json.h"
#include "cragline_store.h"
#include "expedition_action.h"
#include "headless_expedition.h"

namespace cragline::cli {
namespace {

using nimbrel::Vec3f;
using nimbrel::cli::ArgList;
using nimbrel::cli::CommandContext;
using nimbrel::cli::CommandRegistration;
using nimbrel::cli::parseInteger;

// At 1/60 s a frame this is about 166,667 simulated seconds, or some 46 hours.
constexpr long long kMaxSteps = 10'000'000;
// Lies inside the store's [0.004, 0.033] s limits, so step() uses it unclamped.
constexpr float kFrameSec = 1.0f / 60.0f;

struct ScheduledAction {
  long long frame = 0;
  ExpeditionAction action = ExpeditionAction::placePiton;
  std::size_t order = 0;  // actions of one frame run in the order given
};

constexpr const char* kUsage =
    "--steps N [--action piton|haul|belay|gust@K ...]   run a fresh store for N <= 10000000 frames of "
    "1/60 s; NAME@K runs just before frame K (1..N)";

// A float as the value of its shortest decimal form; a non-finite one as null.
nlohmann::json floatJson(float v) {
  if (!std::isfinite(v)) return nullptr;
  return nimbrel::jsonNumberFromFloat(v);
}

// Gives one [x, y, z] array per node, in the rope's own order.
nlohmann::json nodesJson(const std::vector<Vec3f>& nodes) {
  nlohmann::json out = nlohmann::json::array();
  for (const Vec3f& p : nodes) out.push_back({floatJson(p.x), floatJson(p.y), floatJson(p.z)});
  return out;
}

int run(CommandContext& ctx) {
  ArgList args(ctx.args);
  if (!args.ok()) return ctx.usageError(args.error());
  if (!args.positional().empty())
    return ctx.usageError("unexpected argument \"" + args.positional().front() + "\"");
  const auto stepsText = args.value("--steps");
  if (!stepsText) return ctx.usageError("--steps N is required");
  const auto steps = parseInteger(*stepsText);
  if (!steps || *steps < 0) return ctx.fail("--steps must be a whole number of frames, 0 or more");
  if (*steps > kMaxSteps) return ctx.fail("--steps is limited to " + std::to_string(kMaxSteps) + " frames");

  std::vector<ScheduledAction> schedule;
  for (const std::string& spec : args.values("--action")) {
    const auto at = spec.find('@');
    // Without an '@', find gives npos and substr takes the whole text, so the word is checked
    // first: "foo" is an unknown action, while "haul" gets as far as the missing-frame message.
    const auto action = expeditionActionFromWord(std::string_view(spec).substr(0, at));
    if (!action) return ctx.fail("unknown action in \"" + spec + "\" (piton, haul, belay or gust)");
    if (at == std::string::npos) return ctx.fail("action \"" + spec + "\" needs a frame: NAME@K");
    const auto frame = parseInteger(spec.substr(at + 1));
    // Frame 0 is refused because the loop below counts from 1, and a frame past the last one would
    // never run. With --steps 0 no frame is valid, so any action fails.
    if (!frame || *frame < 1 || *frame > *steps) {
      return ctx.fail("frame of \"" + spec + "\" must be between 1 and the step count " +
                      std::to_string(*steps));
    }
    // The size before the insertion is this action's place on the command line: 0, 1, 2 and so on.
    schedule.push_back({*frame, *action, schedule.size()});
  }
  // std::sort may swap equal elements, so order has to settle ties: haul@5, piton@2, gust@5 run as
  // piton, haul, gust.
  std::sort(schedule.begin(), schedule.end(), [](const ScheduledAction& a, const ScheduledAction& b) {
    return a.frame != b.frame ? a.frame < b.frame : a.order < b.order;
  });

  // The store's constructor has already run its 24 warm-up steps, so even --steps 0 prints a
  // settled state with simTime near 0.4, and --steps 60 ends near 1.4.
  HeadlessExpedition expedition;
  CraglineStore& store = expedition.store;
  auto next = schedule.begin();
  for (long long frame = 1; frame <= *steps; ++frame) {
    // next only moves forward, which works because the schedule is sorted and each frame lies
    // within 1..N. Actions go before the step, so frame K is already simulated with the state they
    // set.
    for (; next != schedule.end() && next->frame == frame; ++next) store.perform(next->action);
    store.step(kFrameSec);
  }

  const nimbrel::CoopSharedCargoBody& cargo = store.cargoBody();
  const nlohmann::json out = {
      {"altitudeMeters", store.altitudeMeters()},
      {"pitonCount", store.pitonCount()},
      {"belayLocked", store.belayLocked()},
      {"windKnots", store.windKnots()},
      {"crewCount", store.crewCount()},
      {"rockfallCounter", store.rockfallCounter()},
      {"haulHeightMeters", floatJson(store.haulHeightMeters())},
      {"cargoBody",
       {{"currentValueUSD", cargo.currentValueUSD},
        {"integrity01", floatJson(cargo.integrity01)},
        {"crackCount", cargo.crackCount},
        {"isShattered", cargo.isShattered}}},
      {"statusBanner", store.statusBanner().toStdString()},
      {"simTime", floatJson(store.simTime())},
      {"climbingRope", {{"nodes", nodesJson(store.climbingRope().nodes())}}},
      {"haulRope", {{"nodes", nodesJson(store.haulRope().nodes())}}},
  };
  // Shortest round-trip numbers; the canonical writer only refuses non-finite values, which
  // floatJson has already turned into null.
  ctx.out << nimbrel::writeCanonicalJson(out).value_or(out.dump()) << '\n';
  return 0;
}

const CommandRegistration reg{"simulate", kUsage, &run};

}  // namespace
}  // namespace cragline::cli
