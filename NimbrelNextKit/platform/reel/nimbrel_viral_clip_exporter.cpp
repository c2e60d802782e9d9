#include "platform/reel/nimbrel_viral_clip_exporter.h"

#include <QDir>
#include <QUuid>
#include <atomic>
#include <chrono>
#include <new>
#include <system_error>
#include <thread>

#include "core/reel/reel_frame_layout.h"
#include "platform/reel/bgra_frame_pool.h"
#include "platform/reel/frame_hand_off.h"
#include "platform/reel/reel_frame_painter.h"
#include "platform/reel/reel_video_writer.h"

namespace nimbrel::NimbrelViralClipExporter {

namespace {

// Frames in flight: one being drawn, two waiting for the encoder, one being converted. A full
// queue holds the drawing back until the encoder takes the next frame.
constexpr std::size_t kQueuedFrames = 2;
constexpr std::size_t kPooledFrames = kQueuedFrames + 2;

ReelCanvas canvasFor(const ReelExportRequest& request) {
  ReelCanvas canvas{request.width, request.height, request.frameCount, request.accentRGB, std::nullopt};
  if (!request.sourceSnapshot.isNull()) {
    canvas.snapshotSize = ReelImageSize{request.sourceSnapshot.width(), request.sourceSnapshot.height()};
  }
  return canvas;
}

// Encodes what the drawing side hands over until the queue is closed, then drains the encoder.
// Returns the frames to their pool as soon as they are converted.
void encodeFrames(std::stop_token stop, ReelVideoWriter& writer, FrameHandOff<BgraFrame*>& ready,
                  FrameHandOff<BgraFrame*>& free, std::int64_t frameCount, const ReelExportProgress& progress,
                  std::atomic<bool>& failed) {
  // Wakes the drawing side wherever it waits, so it stops.
  const auto stopDrawing = [&] {
    failed = true;
    free.close();
    ready.close();
  };
  const auto report = [&] {
    if (progress) progress(writer.framesWritten(), frameCount);
  };
  try {
    while (auto frame = ready.take(stop)) {
      const bool encoded = writer.encode(**frame);
      free.put(*frame);
      if (!encoded) {
        stopDrawing();
        return;
      }
      report();
    }
    if (stop.stop_requested()) return;
    if (!writer.flush()) failed = true;
    report();
  } catch (...) {
    stopDrawing();
  }
}

}  // namespace

std::filesystem::path newReelFileLocation() {
  const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
  return std::filesystem::path(QDir::tempPath().toStdString()) /
         ("Nimbrel_Reel_" + tag.toStdString() + ".mp4");
}

ViralClipExportReceipt exportVerticalReel(const ReelExportRequest& request, std::stop_token stop,
                                          const ReelExportProgress& progress) {
  const auto started = std::chrono::steady_clock::now();
  if (const auto error = reelArgumentError(request.width, request.height, request.fps, request.frameCount)) {
    throw *error;
  }
  if (stop.stop_requested()) throw NimbrelViralClipCancelled();
  const std::filesystem::path location = request.outputURL ? *request.outputURL : newReelFileLocation();

  ReelVideoWriter writer(location, request.width, request.height, request.fps);
  std::unique_ptr<BgraFramePool> pool;
  try {
    pool = BgraFramePool::create(request.width, request.height, kPooledFrames);
  } catch (const std::bad_alloc&) {
  }
  if (!pool) throw NimbrelViralClipError::pixelBufferPoolMissing();

  ReelFramePainter painter(request.sourceSnapshot);
  const ReelCanvas canvas = canvasFor(request);
  FrameHandOff<BgraFrame*> free(kPooledFrames);
  FrameHandOff<BgraFrame*> ready(kQueuedFrames);
  for (std::size_t i = 0; i < pool->size(); ++i) free.put(pool->frame(i));

  std::atomic<bool> encoderFailed{false};
  bool cancelled = false;
  {
    // Declared after everything it uses, so leaving this block early (an exception while
    // drawing) stops and joins it before they go away.
    std::jthread encoder(encodeFrames, std::ref(writer), std::ref(ready), std::ref(free), request.frameCount,
                         std::cref(progress), std::ref(encoderFailed));
    for (std::int64_t i = 0; i < request.frameCount; ++i) {
      auto frame = free.take(stop);  // waits while the encoder is behind
      if (!frame) break;             // cancelled, or the encoder failed
      (*frame)->index = i;
      painter.paint((*frame)->image, reelFrameLayout(canvas, i));
      if (!ready.put(*frame, stop)) break;
    }
    cancelled = stop.stop_requested();
    if (cancelled) encoder.request_stop();
    ready.close();
    encoder.join();  // lets it drain the queue and the encoder first
  }
  // The writer removes its temporary file when it goes without finishing.
  if (cancelled) throw NimbrelViralClipCancelled();
  if (encoderFailed) throw NimbrelViralClipError::finishFailed(writer.error());
  writer.finish();

  std::error_code sizeError;
  const auto size = std::filesystem::file_size(location, sizeError);
  ViralClipExportReceipt receipt;
  receipt.fileURL = location;
  receipt.width = request.width;
  receipt.height = request.height;
  receipt.fps = request.fps;
  receipt.frameCount = request.frameCount;
  receipt.fileSizeBytes = sizeError ? 0 : static_cast<std::int64_t>(size);
  receipt.encodeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  receipt.codecName = "HEVC";
  return receipt;
}

}  // namespace nimbrel::NimbrelViralClipExporter
