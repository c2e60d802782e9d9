// nimbrel-kit voice: offline intent parsing in a voice domain, and offline listening to a WAV
// file for the domain's spoken phrases.
#include <QCoreApplication>
#include <QEventLoop>
#include <optional>
#include <string>

#include "cli_args.h"
#include "command_registry.h"
#include "core/util/canonical_json.h"
#include "core/voice/listening_phrases.h"
#include "core/voice/nimbrel_voice_intent_parser.h"
#include "kit_json_io.h"
#include "platform/voice/offline_keyword_listener.h"

namespace nimbrel::cli {
namespace {

constexpr const char* kUsage =
    "parse --domain DOMAIN PHRASE...   the action a phrase resolves to\n"
    "listen --wav FILE [--domain DOMAIN]   phrases heard in a WAV file, one JSON line each";

// Puts the separator before each name except the first, so the text an unknown-domain error shows
// has no trailing comma.
std::string domainList() {
  std::string list;
  for (auto d : allVoiceAppDomains()) {
    if (!list.empty()) list += ", ";
    list += rawValue(d);
  }
  return list;
}

// Listens to a WAV file (8- or 16-bit PCM) for the domain's phrases and prints one JSON line per
// phrase heard: the phrase, the action it resolves to and where it ends in the file.
int listen(CommandContext& ctx) {
  // Skips the sub-command word itself. The +1 is valid because run() calls this only after
  // checking that the arguments are not empty.
  ArgList args(std::vector<std::string>(ctx.args.begin() + 1, ctx.args.end()));
  const auto wav = args.value("--wav");
  // Unlike parse, which insists on --domain, listening falls back to "cragline" when the option is
  // absent.
  const auto domainText = args.value("--domain").value_or("cragline");
  if (!args.ok()) return ctx.usageError(args.error());
  if (!wav || !args.positional().empty()) return ctx.usageError();
  const auto domain = voiceAppDomainFromRawValue(domainText);
  if (!domain) return ctx.fail("unknown domain \"" + domainText + "\"; domains: " + domainList());
  ctx.subcommand = "listen";
  // QCoreApplication keeps references to argc and argv for as long as it lives, so they need
  // storage that outlasts this scope.
  static int argc = 1;
  static char name[] = "nimbrel-kit";
  static char* argv[] = {name, nullptr};
  std::optional<QCoreApplication> app;
  // A process may hold only one application object, so one is made only if none exists. It is
  // declared before the listener and the loop, so it is destroyed after them.
  if (!QCoreApplication::instance()) app.emplace(argc, argv);

  // Both handlers below capture locals by reference. They are connected before the file is
  // started, so no signal from the run is missed.
  OfflineKeywordListener listener(listeningPhrases(*domain));
  QEventLoop loop;
  QString failure;
  QObject::connect(
      &listener, &OfflineKeywordListener::phraseDetected, [&](const QString& phrase, double endSec) {
        // Resolves the phrase with the same parser and domain as the parse sub-command, so both
        // report the same action for it.
        const auto r = NimbrelVoiceIntentParser::parse(phrase.toStdString(), *domain);
        printJson(ctx.out, {{"phrase", r.transcript}, {"actionID", r.actionID}, {"endSec", endSec}});
        // Pushes each line out at once, so a program reading through a pipe sees a phrase before
        // the whole file has been processed.
        ctx.out.flush();
      });
  QObject::connect(&listener, &OfflineKeywordListener::ended, [&](const QString& reason) {
    // An empty reason means the file ended normally. Any other text makes the command fail after
    // the loop returns, though lines already printed stay printed.
    failure = reason;
    loop.quit();
  });
  QString reason;
  if (!listener.startWavFile(QString::fromStdString(*wav), &reason)) return ctx.fail(reason.toStdString());
  loop.exec();
  if (!failure.isEmpty()) return ctx.fail(failure.toStdString());
  return 0;
}

int run(CommandContext& ctx) {
  if (!ctx.args.empty() && ctx.args.front() == "listen") return listen(ctx);
  if (ctx.args.empty() || ctx.args.front() != "parse") return ctx.usageError();
  ArgList args(std::vector<std::string>(ctx.args.begin() + 1, ctx.args.end()));
  const auto domainText = args.value("--domain");
  if (!args.ok()) return ctx.usageError(args.error());
  if (!domainText || args.positional().empty()) return ctx.usageError();
  const auto domain = voiceAppDomainFromRawValue(*domainText);
  if (!domain) return ctx.fail("unknown domain \"" + *domainText + "\"; domains: " + domainList());
  // Several words are one phrase, so an unquoted phrase works too.
  std::string phrase;
  // The words place and piton become "place piton", the same text as one quoted argument. The
  // empty check keeps a space from leading the phrase.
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

// Constructing this static object registers the group before main() dispatches. The name and usage
// text are string literals, so views of them stay valid for the whole run.
const CommandRegistration reg{"voice", kUsage, &run};

}  // namespace
}  // namespace nimbrel::cli
