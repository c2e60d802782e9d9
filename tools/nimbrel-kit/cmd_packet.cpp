// nimbrel-kit packet: build a co-op state packet's 48-byte wire form, or read one back.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

#include "command_registry.h"
#include "core/peer/zero_server_match_mode.h"
#include "packet_json.h"

namespace nimbrel::cli {
namespace {

// Turns command-line options into a packet printed as one line of lowercase hexadecimal, and turns
// such a line back into JSON. run picks encode or decode by the first argument. encode collects
// name and value pairs, parses each against the range of its packet field, and builds the packet
// only when all checks have passed; decode checks length, digits and content in that order. A
// rejected argument ends the command before anything is written to ctx.out.
constexpr const char* kUsage =
    "encode [--mode MODE] --slot S --tick N [--pos X,Y,Z] [--yaw Y] [--pitch P] [--vel X,Z] [--flags N] "
    "[--score N] [--time MS]   a state packet's 48 bytes, in hexadecimal\n"
    "decode HEX   the packet those bytes hold";

int encode(CommandContext& ctx) {
  static const std::vector<std::string> known = {"--mode",  "--slot", "--tick",  "--pos",   "--yaw",
                                                 "--pitch", "--vel",  "--flags", "--score", "--time"};
  std::vector<std::pair<std::string, std::string>> options;
  // args[0] is the word encode, so the pairs start at 1 and the loop moves two at a time. Whatever
  // follows a name is taken as its value, even with a leading dash, which is what lets --yaw -1.5
  // through.
  for (std::size_t i = 1; i < ctx.args.size(); i += 2) {
    const std::string& name = ctx.args[i];
    if (std::find(known.begin(), known.end(), name) == known.end())
      return ctx.usageError("unknown argument " + name);
    if (i + 1 >= ctx.args.size()) return ctx.usageError("option " + name + " needs a value");
    options.emplace_back(name, ctx.args[i + 1]);
  }
  // Goes through all pairs without stopping at the first match, so a repeated option takes its
  // last value: --slot 1 --slot 2 yields 2. An absent option yields nullopt.
  const auto value = [&](const std::string& name) -> std::optional<std::string> {
    std::optional<std::string> found;
    for (const auto& [key, v] : options) {
      if (key == name) found = v;
    }
    return found;
  };

  auto mode = ZeroServerMatchMode::stormRescueCoop2P;
  if (const auto text = value("--mode")) {
    const auto parsed = matchModeFromName(*text);
    if (!parsed) {
      return ctx.fail("unknown mode \"" + *text +
                      "\" (dominoesMatch4P, golfMatchPlay1v1, stormRescueCoop2P, bastionDefense4P, "
                      "workshopReview2P)");
    }
    mode = *parsed;
  }
  const auto slotText = value("--slot");
  const auto tickText = value("--tick");
  if (!slotText || !tickText) return ctx.usageError("--slot and --tick are required");
  // The range is that of the field's integer type, here and for the other whole numbers, so the
  // casts where the packet is built lose nothing; a slot of 256 would otherwise wrap to 0.
  const auto slot = parseIntegerInRange(*slotText, 0, 255);
  if (!slot) return ctx.fail("--slot must be a whole number from 0 to 255");
  const auto tick = parseIntegerInRange(*tickText, 0, UINT32_MAX);
  if (!tick) return ctx.fail("--tick must be a whole number from 0 to 4294967295");

  std::vector<float> pos{0, 0, 0};
  if (const auto text = value("--pos")) {
    const auto parsed = parseFloatTuple(*text, 3);
    if (!parsed) return ctx.fail("--pos must be three numbers X,Y,Z in float range");
    pos = *parsed;
  }
  std::vector<float> vel{0, 0};
  if (const auto text = value("--vel")) {
    const auto parsed = parseFloatTuple(*text, 2);
    if (!parsed) return ctx.fail("--vel must be two numbers X,Z in float range");
    vel = *parsed;
  }
  float yaw = 0.0f;
  float pitch = 0.0f;
  // Pairs each name with the address of its local, so one body serves both angles; an option left
  // out keeps 0.
  for (auto [name, target] : {std::pair{"--yaw", &yaw}, std::pair{"--pitch", &pitch}}) {
    if (const auto text = value(name)) {
      const auto parsed = parseFloatInRange(*text);
      if (!parsed) return ctx.fail(std::string(name) + " must be a number in float range");
      *target = *parsed;
    }
  }
  long long flags = 0;
  long long score = 0;
  long long timeMs = 0;
  if (const auto text = value("--flags")) {
    const auto parsed = parseIntegerInRange(*text, 0, UINT32_MAX);
    if (!parsed) return ctx.fail("--flags must be a whole number from 0 to 4294967295");
    flags = *parsed;
  }
  if (const auto text = value("--score")) {
    const auto parsed = parseIntegerInRange(*text, INT32_MIN, INT32_MAX);
    if (!parsed) return ctx.fail("--score must be a whole number from -2147483648 to 2147483647");
    score = *parsed;
  }
  if (const auto text = value("--time")) {
    const auto parsed = parseIntegerInRange(*text, 0, UINT32_MAX);
    if (!parsed) return ctx.fail("--time must be a whole number of milliseconds from 0 to 4294967295");
    timeMs = *parsed;
  }

  const ZeroServerStatePacket packet(mode, static_cast<std::uint8_t>(*slot),
                                     static_cast<std::uint32_t>(*tick), {pos[0], pos[1], pos[2]}, yaw, pitch,
                                     {vel[0], vel[1]}, static_cast<std::uint32_t>(flags),
                                     static_cast<std::int32_t>(score), static_cast<std::uint32_t>(timeMs));
  static const char* digits = "0123456789abcdef";
  std::string hex;
  // High half first, two digits a byte: 0x3c gives 3 and then c, so 48 bytes make 96 digits.
  for (std::uint8_t byte : packet.encodeBinary()) {
    hex += digits[byte >> 4];
    hex += digits[byte & 0x0F];
  }
  ctx.out << hex << '\n';
  return 0;
}

// Accepts both letter cases and returns -1 for anything else: 'b' and 'B' give 11.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int decode(CommandContext& ctx) {
  if (ctx.args.size() != 2)
    return ctx.usageError("decode takes one argument, the packet's hexadecimal digits");
  const std::string& hex = ctx.args[1];
  // Only a 96-digit text can hold a packet; anything else is rejected before any work.
  if (hex.size() != 2 * ZeroServerStatePacket::expectedByteSize) return ctx.fail("not a state packet");
  std::vector<std::uint8_t> bytes;
  // The length check above makes the size even, so hex[i + 1] stays in bounds.
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = hexValue(hex[i]);
    const int lo = hexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return ctx.fail("not a state packet");
    // The shift binds tighter than the |, so digits 3 and c give 48 | 12 = 60, which is 0x3c.
    bytes.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  // Bytes of the right length can still be refused here, and the message is the same for all three
  // causes.
  const auto packet = ZeroServerStatePacket::decodeBinary(bytes);
  if (!packet) return ctx.fail("not a state packet");
  ctx.out << packetJson(*packet).dump() << '\n';
  return 0;
}

int run(CommandContext& ctx) {
  if (!ctx.args.empty() && ctx.args[0] == "encode") return encode(ctx);
  if (!ctx.args.empty() && ctx.args[0] == "decode") return decode(ctx);
  return ctx.usageError();
}

const CommandRegistration reg{"packet", kUsage, &run};

}  // namespace
}  // namespace nimbrel::cli
