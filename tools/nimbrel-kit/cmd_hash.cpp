// nimbrel-kit hash: the deterministic daily hash of a seed id and a salt.
#include <cstdio>

#include "cli_args.h"
#include "command_registry.h"
#include "core/liveops/nimbrel_daily_challenge_seed.h"
#include "kit_json_io.h"

namespace nimbrel::cli {
namespace {

// Hashes a seed id with a salt and prints the result as a JSON string of hex digits; as a number,
// many JSON readers would round it above 2^53.
int run(CommandContext& ctx) {
  ArgList args(ctx.args);
  const auto seed = args.value("--seed");
  const auto salt = args.value("--salt");
  if (!args.ok()) return ctx.usageError(args.error());
  if (!seed || !salt || !args.positional().empty()) return ctx.usageError();
  // Sixteen digits and the terminator fill the 17 bytes. Zeros pad the left, so 255 prints as
  // 00000000000000ff.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx",
                static_cast<unsigned long long>(NimbrelDailyChallengeSeed::deterministicHash(*seed, *salt)));
  printJson(ctx.out, {{"hash", hex}});
  return 0;
}

const CommandRegistration reg{"hash", "--seed SEED_ID --salt SALT   the deterministic daily hash", &run};

}  // namespace
}  // namespace nimbrel::cli
