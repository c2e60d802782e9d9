// nimbrel-kit reel: renders a 9:16 showcase reel (HEVC in MP4) from an optional snapshot image
// and prints its receipt. Progress goes to stderr when that is a terminal; Ctrl+C stops the
// export and leaves no partial file.
#include <signal.h>
#include <unistd.h>

#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "cli_args.h"
#include "command_registry.h"
#include "platform/reel/nimbrel_viral_clip_exporter.h"
#include "platform/util/outside_image_reader.h"

namespace nimbrel::cli {
namespace {

// Fills an export request from the options, calls the exporter and prints the receipt as one line
// of JSON. Signals reach the exporter in two steps: the handler sets gInterrupted, and a watcher
// thread polls that flag and requests a stop on the token the exporter was given. The handlers are
// in place only around the export; success, cancellation and a standard exception all pass through
// the same clean-up at the end of run.
constexpr const char* kUsage =
    "usage: nimbrel-kit reel [--snapshot IMAGE] [--out FILE.mp4] [--size WxH] [--fps N] [--frames N]\n";

// volatile sig_atomic_t is a type that a signal handler may portably write.
volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void onInterrupt(int) {
  gInterrupted = 1;
}

// "1080x1920" as two integers (the values are range-checked by the exporter).
std::optional<std::pair<long long, long long>> parseSize(const std::string& text) {
  // Splits at the first lower-case x; 1080X1920 has none and yields nullopt.
  const auto x = text.find('x');
  if (x == std::string::npos) return std::nullopt;
  const auto w = parseInteger(text.substr(0, x));
  const auto h = parseInteger(text.substr(x + 1));
  if (!w || !h) return std::nullopt;
  return std::pair{*w, *h};
}

nlohmann::json receiptJson(const ViralClipExportReceipt& r) {
  const QString path = QString::fromStdString(r.fileURL.string());
  return {{"fileURL", QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toStdString()},
          {"path", r.fileURL.string()},
          {"width", r.width},
          {"height", r.height},
          {"fps", r.fps},
          {"frameCount", r.frameCount},
          {"durationSeconds", r.durationSeconds()},
          {"fileSizeBytes", r.fileSizeBytes},
          {"sizeKB", r.sizeKB()},
          {"encodeSeconds", r.encodeSeconds},
          {"codecName", r.codecName},
          {"receiptLine", receiptLine(r)}};
}

int run(CommandContext& ctx) {
  ArgList args(ctx.args);
  const char* known[] = {"--snapshot", "--out", "--size", "--fps", "--frames"};
  // Looks at the raw words, values included, so a value that starts with two dashes is reported as
  // an unknown option, unless it equals a known one.
  for (const std::string& a : ctx.args) {
    if (a.rfind("--", 0) == 0 && std::find(std::begin(known), std::end(known), a) == std::end(known)) {
      ctx.err << "nimbrel-kit reel: unknown option " << a << '\n' << kUsage;
      return 1;
    }
  }
  if (!args.ok() || !args.positional().empty()) {
    ctx.err << kUsage;
    if (!args.ok()) ctx.err << args.error() << '\n';
    return 1;
  }

  ReelExportRequest request;
  request.title = "nimbrel-kit";
  request.subtitle = "1080\u00D71920 60fps Showcase";
  if (const auto text = args.value("--size")) {
    const auto size = parseSize(*text);
    if (!size) {
      ctx.err << "nimbrel-kit reel: --size must be WIDTHxHEIGHT in pixels, for example 1080x1920\n";
      return 1;
    }
    request.width = size->first;
    request.height = size->second;
  }
  // Each option writes straight into its request field, and one left out keeps the default of
  // ReelExportRequest.
  for (const auto& [option, field] :
       {std::pair{"--fps", &request.fps}, std::pair{"--frames", &request.frameCount}}) {
    if (const auto text = args.value(option)) {
      const auto n = parseInteger(*text);
      if (!n) {
        ctx.err << "nimbrel-kit reel: " << option << " must be a whole number\n";
        return 1;
      }
      *field = *n;
    }
  }
  if (const auto out = args.value("--out")) {
    if (out->empty()) {
      ctx.err << kUsage;
      return 1;
    }
    request.outputURL = *out;
  }
  if (const auto image = args.value("--snapshot")) {
    QString reason;
    request.sourceSnapshot = readOutsideImageFile(QString::fromStdString(*image), &reason);
    if (request.sourceSnapshot.isNull()) {
      ctx.err << "nimbrel-kit reel: cannot read the snapshot \"" << *image << "\": " << reason.toStdString()
              << '\n';
      return 1;
    }
  }

  // Ctrl+C and termination stop the export at its next frame.
  std::stop_source stop;
  // Cleared before the handlers go in; clearing it after could wipe out a signal that had just
  // arrived.
  gInterrupted = 0;
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  struct sigaction oldInt {
  }, oldTerm{};
  ::sigaction(SIGINT, &action, &oldInt);
  ::sigaction(SIGTERM, &action, &oldTerm);
  // Two stops are in play: done ends this watcher, stop ends the export. An interrupt is passed on
  // within about 20 ms, and from an ordinary thread, so the handler needs no more than its one
  // assignment. stop is declared earlier and so outlives the thread that refers to it.
  std::jthread watcher([&stop](std::stop_token done) {
    while (!done.stop_requested()) {
      if (gInterrupted) stop.request_stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });

  // The carriage return redraws one line, which only makes sense on a terminal; otherwise progress
  // stays empty.
  const bool showProgress = ::isatty(STDERR_FILENO) == 1;
  ReelExportProgress progress;
  if (showProgress) {
    progress = [&ctx](std::int64_t done, std::int64_t total) {
      ctx.err << "\rRendering reel: " << done << " / " << total << " frames" << std::flush;
    };
  }

  int status = 0;
  try {
    const ViralClipExportReceipt receipt =
        NimbrelViralClipExporter::exportVerticalReel(request, stop.get_token(), progress);
    if (showProgress) ctx.err << '\n';
    // The replace handler turns invalid UTF-8, which a file path may hold, into U+FFFD; the
    // default handler would throw after the reel had been made.
    ctx.out << receiptJson(receipt).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  } catch (const NimbrelViralClipCancelled&) {
    if (showProgress) ctx.err << '\n';
    ctx.err << "nimbrel-kit reel: cancelled; no file was written\n";
    // 128 plus 2, the number of SIGINT, as shells report it; SIGTERM ends with the same status.
    status = 130;
  } catch (const std::exception& e) {
    if (showProgress) ctx.err << '\n';
    ctx.err << "nimbrel-kit reel: " << e.what() << '\n';
    status = 1;
  }
  watcher.request_stop();
  watcher.join();
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGTERM, &oldTerm, nullptr);
  return status;
}

const CommandRegistration reg{"reel",
                              "[--snapshot IMAGE] [--out FILE.mp4] [--size WxH] [--fps N] [--frames N]"
                              "   render a 9:16 HEVC reel (default 1080x1920, 60 fps, 90 frames)",
                              &run};

}  // namespace
}  // namespace nimbrel::cli
