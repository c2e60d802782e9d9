// nimbrel-kit audit: grades a screenshot for release (exposure and colour, the text read with
// Tesseract) and prints the full report. Exit status 0 when it passes, 2 when it fails, 1 when
// the audit could not run.
#include <QCoreApplication>
#include <QFileInfo>
#include <cmath>
#include <optional>
#include <string>

#include "cli_args.h"
#include "command_registry.h"
#include "kit_json_io.h"
#include "platform/audit/nimbrel_realism_and_ocr_gate_qt.h"
#include "platform/audit/tesseract_text_recognizer.h"
#include "platform/util/outside_image_reader.h"

namespace nimbrel::cli {
namespace {

constexpr const char* kUsage =
    "IMAGE [--app NAME] [--max-blowout PERCENT]   the release report of a screenshot as JSON\n"
    " The app name defaults to the image's file name without its extension; the blowout limit\n"
    " defaults to 2 (percent of pixels). Exit status: 0 passed, 2 failed, 1 the audit could not run.";

constexpr double kDefaultMaxBlowoutPercent = 2.0;
// Differs from the 1 returned by fail(), so a script can tell a rejected screenshot from an audit
// that could not run.
constexpr int kFailedStatus = 2;

int run(CommandContext& ctx) {
  // ArgList accepts any option name, so unknown ones are caught here first. The check covers
  // values too: "--app --x" is refused because of "--x".
  for (const std::string& a : ctx.args) {
    if (a.rfind("--", 0) == 0 && a != "--app" && a != "--max-blowout") {
      return ctx.usageError("unknown option " + a);
    }
  }
  ArgList args(ctx.args);
  if (!args.ok()) return ctx.usageError(args.error());
  if (args.positional().size() != 1) return ctx.usageError();
  const std::string path = args.positional().front();
  double maxBlowoutPercent = kDefaultMaxBlowoutPercent;
  // Parsed before Qt sets the user's locale, so "2.5" reads the same everywhere.
  if (const auto text = args.value("--max-blowout")) {
    const auto value = parseDouble(*text);
    // parseDouble lets "nan" and "inf" through, and neither makes a usable limit.
    if (!value || !std::isfinite(*value)) return ctx.fail("--max-blowout must be a finite number of percent");
    maxBlowoutPercent = *value;
  }

  // QCoreApplication keeps references to argc and argv, so they must outlive it; static storage
  // guarantees that.
  static int argc = 1;
  static char name[] = "nimbrel-kit";
  static char* argv[] = {name, nullptr};
  std::optional<QCoreApplication> app;
  // Qt allows one application object per process, so one is created only when none exists, and it
  // is destroyed when this function returns.
  if (!QCoreApplication::instance()) app.emplace(argc, argv);

  const QString file = QString::fromStdString(path);
  // completeBaseName drops only the last extension: "shot.v2.png" gives "shot.v2".
  const std::string appName = args.value("--app").value_or(QFileInfo(file).completeBaseName().toStdString());
  QString reason;
  const QImage image = readOutsideImageFile(file, &reason);
  // The image is read before the recogniser is opened, so an unreadable image is reported first,
  // whatever the state of Tesseract.
  if (image.isNull()) return ctx.fail("cannot read the image \"" + path + "\": " + reason.toStdString());

  std::string error;
  const auto recognizer = TesseractTextRecognizer::open(&error);
  if (!recognizer) return ctx.fail(error);
  const FullAppRealismReport report =
      NimbrelRealismAndOCRGate::runFullAudit(appName, image, maxBlowoutPercent, *recognizer);
  printJson(ctx.out, report.toJSONValue());
  // The report is printed in both cases; only the status tells pass from fail.
  return report.overallPassed ? 0 : kFailedStatus;
}

// Constructing this object before main adds the group to the registry; nothing else refers to
// run().
const CommandRegistration reg{"audit", kUsage, &run};

}  // namespace
}  // namespace nimbrel::cli
