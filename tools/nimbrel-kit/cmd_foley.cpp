// nimbrel-kit foley: the synthesis report, and offline renders of a cue through the same output
// chain the game plays it through (low-pass and reverb of an acoustic space) into a WAV file.
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "cli_args.h"
#include "command_registry.h"
#include "core/foley/foley_synthesis.h"
#include "platform/foley/nimbrel_sound_fab3_foley.h"

namespace nimbrel::cli {
namespace {

// Synthesises the game's cues for inspection, either as statistics over the pools or as one cue
// rendered to a WAV file. run picks the sub-command from the single positional argument; report
// builds pools of its own, while render drives a NimbrelSoundFab3Foley that has a file as its
// sink. The calls in render follow a set order: choose the space, play the cue, finish with the
// tail, then read any error while the chain still exists. On success both print one line of JSON.
constexpr const char* kUsage =
    "report   synthesise every cue and report peak, clipping and variety\n"
    "render --cue CUE --space SPACE --out FILE.wav [--repeat N] [--tail SECONDS]   a cue through the "
    "output chain into a WAV file";

// Takes any range whose items have a rawValue overload. The separator goes in front of each item
// once text is non-empty, so items a and b give "a, b" with nothing trailing.
template <class Names>
std::string joined(const Names& all) {
  std::string text;
  for (const auto& item : all) text += (text.empty() ? "" : ", ") + std::string(rawValue(item));
  return text;
}

int report(CommandContext& ctx) {
  FoleyPools pools;
  // The pools serve only as the builder's argument and are freed on return; the figures printed
  // come from the report. The exit status is 0 even when hasNaNOrClip is true, so a script has to
  // read that field.
  const SoundFab3SynthesisReport r = buildFoleyPools(pools);
  const nlohmann::json out = {
      {"poolCount", r.poolCount},       {"buffersPerPool", r.buffersPerPool},
      {"totalBuffers", r.totalBuffers}, {"maxPeakAmplitude", r.maxPeakAmplitude},
      {"hasNaNOrClip", r.hasNaNOrClip}, {"roundRobinVarianceNonZero", r.roundRobinVarianceNonZero}};
  ctx.out << out.dump() << '\n';
  return 0;
}

int render(CommandContext& ctx, const ArgList& args) {
  const auto cueName = args.value("--cue");
  const auto spaceName = args.value("--space");
  const auto outPath = args.value("--out");
  if (!cueName || !spaceName || !outPath || outPath->empty()) {
    return ctx.usageError();
  }
  const auto cue = foleyCueFromRawValue(*cueName);
  if (!cue) return ctx.fail("unknown cue \"" + *cueName + "\"; valid cues: " + joined(kAllFoleyCues));
  const auto space = acousticSpaceFromRawValue(*spaceName);
  if (!space) {
    return ctx.fail("unknown space \"" + *spaceName + "\"; valid spaces: " + joined(kAllAcousticSpaces));
  }
  long long repeat = 1;
  if (const auto text = args.value("--repeat")) {
    const auto n = parseInteger(*text);
    if (!n || *n < 1 || *n > 16) return ctx.fail("--repeat must be a whole number from 1 to 16");
    repeat = *n;
  }
  double tail = 1.5;
  if (const auto text = args.value("--tail")) {
    const auto t = parseDouble(*text);
    // The range test alone would let NaN through, because NaN compares false with both bounds;
    // isfinite catches it.
    if (!t || !std::isfinite(*t) || *t < 0 || *t > FoleyOutputChain::kMaxTailSeconds) {
      return ctx.fail("--tail must be a number of seconds from 0 to 10");
    }
    tail = *t;
  }

  // The chain renders into a fresh temporary file beside the destination and moves it over the
  // destination only once complete, so a failed render never leaves a truncated file or destroys
  // an existing one.
  const std::filesystem::path out(*outPath);
  std::optional<FoleyRender> result;
  std::string error;
  {
    // foley lives only in this inner scope, so it is destroyed before the result is examined.
    // result and error are declared outside to survive it.
    NimbrelSoundFab3Foley foley(FoleySink::wavFile(out.string()));
    foley.setAcousticSpace(*space);
    for (long long i = 0; i < repeat; ++i) foley.play(*cue);
    result = foley.finishRendering(tail);
    // The chain may be absent, hence the null test; error then stays empty and the message below
    // drops its colon.
    if (!result && foley.outputChain()) error = foley.outputChain()->error();
  }
  if (!result) {
    return ctx.fail("could not write \"" + out.string() + "\"" + (error.empty() ? "" : ": " + error));
  }
  const nlohmann::json json = {
      {"cue", std::string(rawValue(*cue))},
      {"space", std::string(rawValue(*space))},
      {"lowPassHz", lowPassHz(*space)},
      {"reverbWetDryPercent", reverbWetDryPercent(*space)},
      {"repeat", repeat},
      {"frames", result->frames},
      {"seconds", static_cast<double>(result->frames) / NimbrelSoundFab3Foley::sampleRate},
      {"out", out.string()}};
  // The output path is the caller's own text and may not be valid UTF-8; without the replace
  // handler dump would throw after the WAV file had been written.
  ctx.out << json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  return 0;
}

int run(CommandContext& ctx) {
  ArgList args(ctx.args);
  if (!args.ok() || args.positional().size() != 1) {
    return ctx.usageError(args.ok() ? "" : args.error());
  }
  const std::string& sub = args.positional()[0];
  if (sub == "report") return report(ctx);
  if (sub == "render") return render(ctx, args);
  return ctx.usageError("unknown sub-command \"" + sub + "\"");
}

const CommandRegistration reg{"foley", kUsage, &run};

}  // namespace
}  // namespace nimbrel::cli
