// nimbrel-kit simulate: runs a fresh expedition store headless and prints its state.
#include <QLocale>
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
#include "headless_expedition.h"

namespace nimbrel::cli {
namespace {

// Steps a new store a set number of frames, runs the requested actions at their frames and prints
// the final state as one line of JSON. run first parses the whole schedule and sorts it, then
// walks frames and schedule together with a single cursor. Each frame advances the store by the
// same kFrameSec, so the frame count, not the running time, sets how much time is simulated.
constexpr long long kMaxSteps = 10'000'000;
constexpr float kFrameSec = 1.0f / 60.0f;

// One parsed --action; frame counts from 1, as on the command line.
struct ScheduledAction {
  long long frame = 0;
  StoreAction action = StoreAction::piton;
  std::size_t order = 0;  // actions of one frame run in the order given
};

constexpr const char* kUsage =
    "--steps N [--action piton|haul|belay|gust@K ...]   run a fresh store for N <= 10000000 frames of "
    "1/60 s; NAME@K runs just before frame K (1..N)";

// A float as the value of its shortest decimal form; a non-finite one as null.
nlohmann::json floatJson(float v) {
  if (!std::isfinite(v)) return nullptr;
  return jsonNumberFromFloat(v);
}

// Gives one [x, y, z] array for each node, in the order of the vector.
nlohmann::json nodesJson(const std::vector<Vec3f>& nodes) {
  nlohmann::json out = nlohmann::json::array();
  for (const Vec3f& p : nodes) out.push_back({floatJson(p.x), floatJson(p.y), floatJson(p.z)});
  return out;
}

int fail(CommandContext& ctx, const std::string& message) {
  ctx.err << "nimbrel-kit simulate: " << message << '\n';
  return 1;
}

int run(CommandContext& ctx) {
  ArgList args(ctx.args);
  if (!args.ok()) return fail(ctx, args.error());
  if (!args.positional().empty())
    return fail(ctx, "unexpected argument \"" + args.positional().front() + "\"");
  const auto stepsText = args.value("--steps");
  if (!stepsText)
    return fail(ctx, std::string("--steps N is required\nusage: nimbrel-kit simulate ") + kUsage);
  const auto steps = parseInteger(*stepsText);
  if (!steps || *steps < 0) return fail(ctx, "--steps must be a whole number of frames, 0 or more");
  // The limit is about 166,667 s of simulated time at 60 frames a second.
  if (*steps > kMaxSteps) return fail(ctx, "--steps is limited to " + std::to_string(kMaxSteps) + " frames");

  std::vector<ScheduledAction> schedule;
  for (const std::string& spec : args.values("--action")) {
    const auto at = spec.find('@');
    // Without an @, at is npos and substr takes the whole text, so a bad name is reported as
    // unknown and a good name as lacking its frame.
    const auto action = actionFromName(spec.substr(0, at));
    if (!action) return fail(ctx, "unknown action in \"" + spec + "\" (piton, haul, belay or gust)");
    if (at == std::string::npos) return fail(ctx, "action \"" + spec + "\" needs a frame: NAME@K");
    const auto frame = parseInteger(spec.substr(at + 1));
    // No accepted frame lies outside 1..steps, so the main loop is sure to reach each action; with
    // --steps 0 any action is refused.
    if (!frame || *frame < 1 || *frame > *steps) {
      return fail(ctx,
                  "frame of \"" + spec + "\" must be between 1 and the step count " + std::to_string(*steps));
    }
    // The size before the insertion serves as the index, giving 0, 1, 2 in command-line order.
    schedule.push_back({*frame, *action, schedule.size()});
  }
  // std::sort may reorder equal elements, so order breaks ties within a frame.
  std::sort(schedule.begin(), schedule.end(), [](const ScheduledAction& a, const ScheduledAction& b) {
    return a.frame != b.frame ? a.frame < b.frame : a.order < b.order;
  });

  HeadlessExpedition expedition;
  cragline::CraglineStore& store = expedition.store;
  // next only moves forward, which the sort makes possible. With gust@3 haul@1 piton@3, frame 1
  // runs haul and steps, frame 2 just steps, and frame 3 runs gust, then piton, then steps.
  auto next = schedule.begin();
  for (long long frame = 1; frame <= *steps; ++frame) {
    for (; next != schedule.end() && next->frame == frame; ++next) perform(store, next->action);
    store.step(kFrameSec);
  }

  const CoopSharedCargoBody& cargo = store.cargoBody();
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
  ctx.out << writeCanonicalJson(out).value_or(out.dump()) << '\n';
  return 0;
}

const CommandRegistration reg{"simulate", kUsage, &run};

}  // namespace
}  // namespace nimbrel::cli
