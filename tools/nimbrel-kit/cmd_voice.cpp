// nimbrel-kit voice: offline intent parsing in a voice domain.
#include <string>

#include "cli_args.h"
#include "command_registry.h"
#include "core/util/canonical_json.h"
#include "core/voice/nimbrel_voice_intent_parser.h"
#include "kit_json_io.h"

namespace nimbrel::cli {
namespace {

constexpr const char* kUsage = "usage: nimbrel-kit voice parse --domain DOMAIN PHRASE...\n";

std::string domainList() {
  std::string list;
  for (auto d : allVoiceAppDomains()) {
    if (!list.empty()) list += ", ";
    list += rawValue(d);
  }
  return list;
}

int run(CommandContext& ctx) {
  if (ctx.args.empty() || ctx.args.front() != "parse") {
    ctx.err << kUsage;
    return 1;
  }
  ArgList args(std::vector<std::string>(ctx.args.begin() + 1, ctx.args.end()));
  const auto domainText = args.value("--domain");
  if (!args.ok() || !domainText || args.positional().empty()) {
    ctx.err << kUsage;
    if (!args.ok()) ctx.err << args.error() << '\n';
    return 1;
  }
  const auto domain = voiceAppDomainFromRawValue(*domainText);
  if (!domain) {
    ctx.err << "nimbrel-kit voice: unknown domain \"" << *domainText << "\"; domains: " << domainList()
            << '\n';
    return 1;
  }
  // Several words are one phrase, so an unquoted phrase works too.
  std::string phrase;
  for (const auto& word : args.positional()) {
    if (!phrase.empty()) phrase += ' ';
    phrase += word;
  }
  const VoiceCommandResolution r = NimbrelVoiceIntentParser::parse(phrase, *domain);
  printJson(ctx.out, {{"transcript", r.transcript},
                      {"domain", std::string(rawValue(r.domain))},
                      {"actionID", r.actionID},
                      {"slotValue", r.slotValue},
                      {"spokenReply", r.spokenReply},
                      {"confidence", jsonNumberFromFloat(r.confidence)},
                      {"parseMs", r.parseMs}});
  return 0;
}

const CommandRegistration reg{"voice", "parse --domain DOMAIN PHRASE", &run};

}  // namespace
}  // namespace nimbrel::cli
