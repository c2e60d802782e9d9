// nimbrel-kit bot: the state packet a co-op session synthesises for a bot in a player slot.
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

#include "cli_args.h"
#include "command_registry.h"
#include "core/peer/nimbrel_zero_server_session.h"
#include "packet_json.h"

namespace nimbrel::cli {
namespace {

constexpr const char* kUsage =
    "--slot S --anchor X,Y,Z --time T --score N [--mode MODE]   the state packet a co-op session "
    "makes for a bot";

int run(CommandContext& ctx) {
  ArgList args(ctx.args);
  if (!args.ok()) return ctx.usageError(args.error());
  // Looks at the raw words because ArgList stores any option name. Only a double dash counts, so a
  // negative value such as "--anchor -1,0,2" passes.
  for (const std::string& word : ctx.args) {
    if (word.rfind("--", 0) == 0 && word != "--slot" && word != "--anchor" && word != "--time" &&
        word != "--score" && word != "--mode") {
      return ctx.usageError("unknown argument " + word);
    }
  }
  const auto slotText = args.value("--slot");
  const auto anchorText = args.value("--anchor");
  const auto timeText = args.value("--time");
  const auto scoreText = args.value("--score");
  // The four options without a default must all be present; a lone missing one is answered with
  // the usage text, not a message of its own.
  if (!args.positional().empty() || !slotText || !anchorText || !timeText || !scoreText) {
    return ctx.usageError();
  }

  auto mode = ZeroServerMatchMode::stormRescueCoop2P;
  if (const auto text = args.value("--mode")) {
    const auto parsed = matchModeFromName(*text);
    if (!parsed) return ctx.fail("unknown mode \"" + *text + "\"");
    mode = *parsed;
  }
  // The range is that of the 8-bit slot the session takes, so the cast below cannot change the
  // number.
  const auto slot = parseIntegerInRange(*slotText, 0, 255);
  if (!slot) return ctx.fail("--slot must be a whole number from 0 to 255");
  const auto anchor = parseFloatTuple(*anchorText, 3);
  if (!anchor) return ctx.fail("--anchor must be three numbers X,Y,Z in float range");
  // The limit is tested on the float product that milliseconds are made from. 4294967 passes,
  // since its product rounds to 4294967040; 4294967.5 rounds to 4294967296, which is 2^32, and is
  // refused.
  const auto time = parseFloatInRange(*timeText);
  // The session's clock runs from 0 to just under 2^32 milliseconds (about 49.7 days).
  if (!time || !std::isfinite(*time) || *time < 0.0f || *time * 1000.0f >= 4294967296.0f) {
    return ctx.fail("--time must be seconds from 0 up to 4294967.295");
  }
  // Limited to 32 bits for the same reason as the slot: the later cast keeps the value.
  const auto score = parseIntegerInRange(*scoreText, INT32_MIN, INT32_MAX);
  if (!score) return ctx.fail("--score must be a whole number from -2147483648 to 2147483647");

  // The session is new for each run and takes a single step, so no state carries over from an
  // earlier command.
  NimbrelZeroServerSession session(mode);
  const auto packet =
      session.stepBotBackfill(static_cast<std::uint8_t>(*slot), {(*anchor)[0], (*anchor)[1], (*anchor)[2]},
                              *time, static_cast<std::int32_t>(*score));
  ctx.out << packetJson(packet).dump() << '\n';
  return 0;
}

const CommandRegistration reg{"bot", kUsage, &run};

}  // namespace
}  // namespace nimbrel::cli
