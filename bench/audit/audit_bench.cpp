// The release audit of a 1280 x 800 screenshot. By default the screenshot is drawn here: a sky,
// a rock face of fine noise and the game's HUD panels and labels; NIMBREL_AUDIT_BENCH_IMAGE
// names a real screenshot to audit instead (cragline3d --size 1280x800 --screenshot FILE).
// Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true for medians.
#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/audit/nimbrel_realism_and_ocr_gate_qt.h"
#include "platform/audit/tesseract_text_recognizer.h"
#include "platform/util/outside_image_reader.h"

namespace nimbrel {
namespace {

using namespace NimbrelRealismAndOCRGate;

void ensureApp() {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  static int argc = 1;
  static char name[] = "bench_audit";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* instance = new QGuiApplication(argc, argv);
  (void)instance;
}

void label(QPainter& p, int x, int y, int pixelSize, QColor color, const QString& text) {
  QFont font(QStringLiteral("Inter"));
  font.setPixelSize(pixelSize);
  font.setBold(true);
  p.setFont(font);
  p.setPen(color);
  p.drawText(x, y, text);
}

QImage drawnScreenshot() {
  QImage image(1280, 800, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 0, 800);
  sky.setColorAt(0, QColor(70, 120, 200));
  sky.setColorAt(1, QColor(235, 235, 245));
  p.fillRect(image.rect(), sky);
  // A rock face of deterministic fine noise: texture the text reader has to look through.
  std::uint32_t state = 0x2545F491u;
  for (int y = 150; y < 650; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 260 + (y - 150) / 4; x < 1150; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      const int v = 70 + static_cast<int>(state % 60);
      row[x] = qRgb(v, v, v + 4);
    }
  }
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(30, 50, 80, 235));
  p.drawRoundedRect(QRect(18, 14, 1244, 76), 14, 14);
  p.drawRoundedRect(QRect(18, 104, 200, 56), 20, 20);
  p.drawRoundedRect(QRect(18, 680, 1244, 106), 14, 14);
  label(p, 38, 48, 24, Qt::white, QStringLiteral("Cragline 3D"));
  label(p, 38, 72, 14, QColor(255, 214, 10),
        QStringLiteral("3,840 m Summit Pitch \u00B7 4P Roped Co-Op Active"));
  label(p, 36, 126, 11, QColor(200, 210, 225), QStringLiteral("ALTITUDE   PACK VALUE"));
  label(p, 36, 148, 15, Qt::white, QStringLiteral("3840 m   $175,000"));
  const QString buttons[] = {QStringLiteral("Piton (3)"), QStringLiteral("Haul Pack"),
                             QStringLiteral("Belay Lock"), QStringLiteral("Rockfall")};
  for (int i = 0; i < 4; ++i) {
    p.setBrush(i % 2 ? QColor(90, 90, 95) : QColor(255, 214, 10));
    p.drawRoundedRect(QRect(34 + i * 305, 692, 290, 56), 10, 10);
    label(p, 130 + i * 305, 726, 13, i % 2 ? Qt::white : Qt::black, buttons[i]);
  }
  label(p, 36, 772, 13, Qt::white, QStringLiteral("Crosswind 24 kt"));
  return image;
}

const QImage& screenshot() {
  static const QImage image = [] {
    ensureApp();
    if (const char* path = std::getenv("NIMBREL_AUDIT_BENCH_IMAGE"); path && *path) {
      QString reason;
      QImage read = readOutsideImageFile(QString::fromLocal8Bit(path), &reason);
      if (read.isNull()) std::fprintf(stderr, "bench_audit: %s: %s\n", path, qPrintable(reason));
      return read;
    }
    return drawnScreenshot();
  }();
  return image;
}

TesseractTextRecognizer& recognizer() {
  static const std::unique_ptr<TesseractTextRecognizer> instance = [] {
    std::string error;
    auto r = TesseractTextRecognizer::open(&error);
    if (!r) std::fprintf(stderr, "bench_audit: %s\n", error.c_str());
    return r;
  }();
  return *instance;
}

void BM_AuditPhotorealism(benchmark::State& state) {
  const QImage& image = screenshot();
  for (auto _ : state) benchmark::DoNotOptimize(auditPhotorealism(image, 2));
}
BENCHMARK(BM_AuditPhotorealism)->Unit(benchmark::kMillisecond);

void BM_AuditVisionOCR(benchmark::State& state) {
  const QImage& image = screenshot();
  TesseractTextRecognizer& reader = recognizer();
  VisionOCRAuditReport report;
  for (auto _ : state) benchmark::DoNotOptimize(report = auditVisionOCR(image, reader));
  state.counters["lines"] = static_cast<double>(report.recognizedTokenCount);
}
BENCHMARK(BM_AuditVisionOCR)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole audit with a recognizer that is already open (an app or CI auditing many shots).
void BM_RunFullAudit(benchmark::State& state) {
  const QImage& image = screenshot();
  TesseractTextRecognizer& reader = recognizer();
  for (auto _ : state) benchmark::DoNotOptimize(runFullAudit("bench", image, 2, reader));
}
BENCHMARK(BM_RunFullAudit)->Unit(benchmark::kMillisecond)->UseRealTime();

// The English model's load, which a one-off audit (nimbrel-kit audit) pays once.
void BM_OpenRecognizer(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TesseractTextRecognizer::open());
}
BENCHMARK(BM_OpenRecognizer)->Unit(benchmark::kMillisecond)->UseRealTime();

// A one-off audit: the model's load and the whole audit.
void BM_FullAuditWithModelLoad(benchmark::State& state) {
  const QImage& image = screenshot();
  for (auto _ : state) {
    auto reader = TesseractTextRecognizer::open();
    benchmark::DoNotOptimize(runFullAudit("bench", image, 2, *reader));
  }
}
BENCHMARK(BM_FullAuditWithModelLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace nimbrel
