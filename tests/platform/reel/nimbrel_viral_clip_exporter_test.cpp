// The reel exporter end to end with the real encoder: the written file read back with
// libavformat and decoded, its pixels checked against the frame composition, and the ways an
// export ends (named files, replaced files, bad arguments, cancellation, write failures).
#include "platform/reel/nimbrel_viral_clip_exporter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <QPainter>
#include <algorithm>
#include <fstream>
#include <limits>
#include <mutex>
#include <regex>
#include <vector>

#include "reel_file_probe.h"

// Requests name only the fields a case changes; the rest keep their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace nimbrel {
namespace {

namespace fs = std::filesystem;
using testing::DecodedFrame;
using testing::probeReelFile;
using testing::ReelFileProbe;

fs::path makeScratchFolder() {
  std::string pattern = (fs::temp_directory_path() / "nimbrel-reel-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string contentsOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Expected 8-bit value of a colour channel composited over others, source-over, in order.
double over(double below, double colour, double alpha) {
  return colour * alpha + below * (1 - alpha);
}

// Columns of row `fromBottom` whose green channel lies above `threshold`, first and last.
std::pair<int, int> brightSpan(const DecodedFrame& f, int fromBottom, int threshold, int fromX, int toX) {
  int first = -1, last = -1;
  for (int x = fromX; x < toX; ++x) {
    if (f.channel(x, fromBottom, 1) > threshold) {
      if (first < 0) first = x;
      last = x;
    }
  }
  return {first, last};
}

// The sheet's reel (1080 x 1920, 60 fps, 90 frames, the backdrop), exported once and read back
// once. ctest runs every test in a process of its own, so the checks on it share one test.
struct SheetReelRun {
  fs::path folder;
  ViralClipExportReceipt receipt;
  ReelFileProbe probe;
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
};

void checkReceipt(const SheetReelRun& run) {
  EXPECT_EQ(run.receipt.fileURL, run.folder / "sheet.mp4");
  EXPECT_EQ(run.receipt.width, 1080);
  EXPECT_EQ(run.receipt.height, 1920);
  EXPECT_EQ(run.receipt.fps, 60);
  EXPECT_EQ(run.receipt.frameCount, 90);
  EXPECT_EQ(run.receipt.codecName, "HEVC");
  EXPECT_EQ(run.receipt.fileSizeBytes, static_cast<std::int64_t>(fs::file_size(run.receipt.fileURL)));
  EXPECT_GT(run.receipt.fileSizeBytes, 10'000);
  EXPECT_GT(run.receipt.encodeSeconds, 0);
  EXPECT_DOUBLE_EQ(run.receipt.durationSeconds(), 1.5);
  EXPECT_EQ(filesIn(run.folder), std::vector<std::string>{"sheet.mp4"})
      << "no temporary file is left beside it";

  ASSERT_FALSE(run.progress.empty());
  EXPECT_EQ(run.progress.back(), (std::pair<std::int64_t, std::int64_t>{90, 90}));
  for (std::size_t i = 1; i < run.progress.size(); ++i)
    EXPECT_LE(run.progress[i - 1].first, run.progress[i].first);
}

void checkStream(const SheetReelRun& run) {
  const ReelFileProbe& p = run.probe;
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.codecName, "hevc");
  EXPECT_EQ(p.codecTag, 0x31637668u) << "tagged 'hvc1'";
  EXPECT_EQ(p.pixelFormat, "yuv420p");
  EXPECT_EQ(p.width, 1080);
  EXPECT_EQ(p.height, 1920);
  EXPECT_EQ(p.frameRateNum * 1.0 / p.frameRateDen, 60.0);
  EXPECT_EQ(p.timeBaseNum, 1);
  EXPECT_EQ(p.timeBaseDen, 60);
  EXPECT_NEAR(p.durationSeconds, 1.5, 1e-6);
  std::vector<std::int64_t> everyFrame(90);
  for (int i = 0; i < 90; ++i) everyFrame[i] = i;
  EXPECT_EQ(p.packetPts, everyFrame) << "one frame at each i / 60 s";
  EXPECT_EQ(p.keyFramePts, (std::vector<std::int64_t>{0, 60})) << "a key frame every 60 frames";
}

void checkFrames(const SheetReelRun& run) {
  ASSERT_EQ(run.probe.frames.size(), 2u);
  const DecodedFrame& first = run.probe.frames[0];
  const DecodedFrame& last = run.probe.frames[1];
  ASSERT_EQ(first.pts, 0);
  ASSERT_EQ(last.pts, 89);
  const double bg[3] = {0.04 * 255, 0.06 * 255, 0.10 * 255};
  const double band[3] = {0.02 * 255, 0.04 * 255, 0.07 * 255};
  const double accent[3] = {0.08 * 255, 0.88 * 255, 0.78 * 255};
  constexpr double kTolerance = 4;  // levels lost to YUV 4:2:0 and the encoder
  // Red rests on the red-difference chroma alone in these teal and navy tones, which 4:2:0 and
  // the encoder disturb most.
  const double channelTolerance[3] = {7, kTolerance, kTolerance};

  for (const DecodedFrame* f : {&first, &last}) {
    SCOPED_TRACE(f->pts);
    // The band darkens the bottom 320 rows: right of the grid and out of the glow's reach.
    for (const int y : {10, 100, 300}) {
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(f->channel(1050, y, c), over(bg[c], band[c], 0.72), channelTolerance[c]) << y;
    }
    // Inside the badge (72, 158, 340, 64): its fill over the band; on its edge, the stroke.
    const double underBadge[3] = {over(bg[0], band[0], 0.72), over(bg[1], band[1], 0.72),
                                  over(bg[2], band[2], 0.72)};
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(f->channel(240, 190, c), over(underBadge[c], accent[c], 0.22), channelTolerance[c]);
    }
    const int fill = f->channel(240, 190, 1);
    const int outside = f->channel(40, 190, 1);
    // Along the badge's middle row the green channel peaks on the two stroked edges.
    const auto [left, right] = brightSpan(*f, 190, (fill + 3 * 255) / 4 - 40, 0, 500);
    EXPECT_NEAR(left, 72, 2);
    EXPECT_NEAR(right, 412, 2);
    EXPECT_GT(f->channel(72, 190, 1), fill + 60);
    EXPECT_NEAR(outside, over(bg[1], band[1], 0.72), kTolerance);
    // Just above the badge's top edge (y 222) and below its bottom (y 158) lies band again.
    EXPECT_NEAR(f->channel(240, 230, 1), over(bg[1], band[1], 0.72), kTolerance);
    EXPECT_NEAR(f->channel(240, 150, 1), over(bg[1], band[1], 0.72), kTolerance);
  }

  // The progress bar (y 120 to 130) ends at 72 + 46.8 on the first frame and 72 + 936 on the last.
  const int barGreen = static_cast<int>(over(over(bg[1], band[1], 0.72), accent[1], 0.92));
  const int threshold = (barGreen + static_cast<int>(over(bg[1], band[1], 0.72))) / 2;
  const auto firstBar = brightSpan(first, 125, threshold, 0, 1080);
  const auto lastBar = brightSpan(last, 125, threshold, 0, 1080);
  EXPECT_NEAR(firstBar.first, 72, 2);
  EXPECT_NEAR(firstBar.second + 1 - 72, 46.8, 2);
  EXPECT_NEAR(lastBar.first, 72, 2);
  EXPECT_NEAR(lastBar.second + 1 - 72, 936, 2);
  EXPECT_NEAR(first.channel(90, 125, 1), barGreen, kTolerance);

  // The glow is brightest on its inner circle (radius 40) and leaves the inside of it bare: along
  // the row through its centre (y = 0.55 H) a dark gap 80 px wide sits in the bright ring.
  for (const auto& [f, centre] : {std::pair{&first, 0.3 * 1080}, std::pair{&last, 0.7 * 1080}}) {
    SCOPED_TRACE(f->pts);
    const int row = static_cast<int>(0.55 * 1920);
    const int ringGreen = static_cast<int>(over(bg[1], accent[1], 0.52));
    const int darkBelow = (ringGreen + static_cast<int>(bg[1])) / 2;
    int gapStart = -1, gapEnd = -1;
    for (int x = 1; x < 1080 && gapEnd < 0; ++x) {
      const bool dark = f->channel(x, row, 1) < darkBelow;
      const bool wasDark = f->channel(x - 1, row, 1) < darkBelow;
      if (dark && !wasDark) gapStart = x;
      if (!dark && wasDark && gapStart >= 0) gapEnd = x;
    }
    EXPECT_NEAR((gapStart + gapEnd) / 2.0, centre, 2);
    EXPECT_NEAR(gapEnd - gapStart, 80, 3);
    EXPECT_NEAR(f->channel(static_cast<int>(centre), row, 1), bg[1], kTolerance);
    // 60 px from the centre: the gradient 20/878 of the way from the accent at 0.52 to nothing.
    const double t = 20.0 / 878.0;
    const double glowGreen = accent[1] * (1 - t) + 0.07 * 255 * t;
    for (const int x : {static_cast<int>(centre) - 60, static_cast<int>(centre) + 60}) {
      EXPECT_NEAR(f->channel(x, row, 1), over(bg[1], glowGreen, 0.52 * (1 - t)), 6) << x;
    }
    // A grid line (y = 0.15 H + 6 x 0.06 H) crosses at the accent's quarter strength and ends at
    // W - 80.
    const int lineRow = static_cast<int>(std::lround(0.15 * 1920 + 6 * 0.06 * 1920));
    EXPECT_GT(f->channel(1000 - 20, lineRow, 1), f->channel(1000 - 20, lineRow + 6, 1) + 25);
    EXPECT_NEAR(f->channel(1040, lineRow, 1), f->channel(1040, lineRow + 6, 1), kTolerance);
  }
}

TEST(SheetReel, ExportReadsBackAsHevcWithTheComposedFrames) {
  SheetReelRun run;
  run.folder = makeScratchFolder();
  std::mutex mutex;
  ReelExportRequest request;
  request.outputURL = run.folder / "sheet.mp4";
  run.receipt =
      NimbrelViralClipExporter::exportVerticalReel(request, {}, [&](std::int64_t done, std::int64_t total) {
        std::lock_guard lock(mutex);
        run.progress.emplace_back(done, total);
      });
  run.probe = probeReelFile(run.receipt.fileURL, {0, 89});
  {
    SCOPED_TRACE("receipt");
    checkReceipt(run);
  }
  {
    SCOPED_TRACE("stream");
    checkStream(run);
  }
  {
    SCOPED_TRACE("frames");
    checkFrames(run);
  }
  fs::remove_all(run.folder);
}

// A landscape snapshot split into four coloured quarters: it must come out upright, fill the
// frame's height and be panned so that its vertical middle moves from 656.7 px to 408.0 px.
TEST(ReelExport, SnapshotIsDrawnUprightZoomedAndPanned) {
  const fs::path folder = makeScratchFolder();
  QImage snapshot(1920, 1080, QImage::Format_RGB32);
  {
    QPainter p(&snapshot);
    p.fillRect(0, 0, 960, 540, QColor(220, 60, 60));      // top left
    p.fillRect(960, 0, 960, 540, QColor(60, 60, 220));    // top right
    p.fillRect(0, 540, 960, 540, QColor(110, 20, 20));    // bottom left
    p.fillRect(960, 540, 960, 540, QColor(20, 20, 110));  // bottom right
  }
  ReelExportRequest request;
  request.sourceSnapshot = snapshot;
  request.frameCount = 2;
  request.outputURL = folder / "snapshot.mp4";
  const auto receipt = NimbrelViralClipExporter::exportVerticalReel(request);
  const ReelFileProbe probe = probeReelFile(receipt.fileURL, {0, 1});
  ASSERT_EQ(probe.error, "");
  ASSERT_EQ(probe.frames.size(), 2u);
  for (const auto& [frame, middle] :
       {std::pair{&probe.frames[0], 656.67}, std::pair{&probe.frames[1], 407.97}}) {
    SCOPED_TRACE(frame->pts);
    const int top = 1920 - 400, bottom = 1920 - 1500;  // rows 400 and 1500 from the top
    int edge = -1;
    for (int x = 0; x + 1 < 1080 && edge < 0; ++x) {
      if (frame->channel(x, top, 0) > frame->channel(x, top, 2) &&
          frame->channel(x + 1, top, 0) <= frame->channel(x + 1, top, 2)) {
        edge = x + 1;
      }
    }
    EXPECT_NEAR(edge, middle, 2);
    EXPECT_NEAR(frame->channel(100, top, 0), 220, 6) << "the image's top half is at the top";
    EXPECT_NEAR(frame->channel(100, bottom, 0), 110, 6);
    EXPECT_NEAR(frame->channel(1000, top, 2), 220, 6);
  }
  fs::remove_all(folder);
}

TEST(ReelExport, WithoutAnOutputEachExportMakesANewNamedFileInTheTemporaryFolder) {
  const fs::path folder = makeScratchFolder();
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string savedTmp = oldTmp ? oldTmp : "";
  ::setenv("TMPDIR", folder.c_str(), 1);
  ReelExportRequest request{.width = 64, .height = 64, .frameCount = 3};
  const auto a = NimbrelViralClipExporter::exportVerticalReel(request);
  const auto b = NimbrelViralClipExporter::exportVerticalReel(request);
  oldTmp ? ::setenv("TMPDIR", savedTmp.c_str(), 1) : ::unsetenv("TMPDIR");

  const std::regex name("Nimbrel_Reel_[0-9A-F]{8}\\.mp4");
  for (const auto* r : {&a, &b}) {
    EXPECT_EQ(r->fileURL.parent_path(), folder);
    EXPECT_TRUE(std::regex_match(r->fileURL.filename().string(), name)) << r->fileURL;
    EXPECT_EQ(probeReelFile(r->fileURL).packetPts.size(), 3u);
  }
  EXPECT_NE(a.fileURL, b.fileURL);
  EXPECT_EQ(filesIn(folder).size(), 2u);
  fs::remove_all(folder);
}

TEST(ReelExport, AnExistingOutputIsReplacedOnlyByAFinishedFile) {
  const fs::path folder = makeScratchFolder();
  const fs::path out = folder / "reel.mp4";
  std::ofstream(out) << "an older file";
  ReelExportRequest request{.width = 96, .height = 128, .frameCount = 4, .outputURL = out};

  // A cancelled export leaves the old file as it was.
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(NimbrelViralClipExporter::exportVerticalReel(request, stop.get_token()),
               NimbrelViralClipCancelled);
  EXPECT_EQ(contentsOf(out), "an older file");

  const auto receipt = NimbrelViralClipExporter::exportVerticalReel(request);
  EXPECT_EQ(receipt.fileURL, out);
  const ReelFileProbe probe = probeReelFile(out);
  EXPECT_EQ(probe.error, "");
  EXPECT_EQ(probe.width, 96);
  EXPECT_EQ(probe.packetPts.size(), 4u);
  EXPECT_EQ(filesIn(folder), std::vector<std::string>{"reel.mp4"});
  fs::remove_all(folder);
}

TEST(ReelExport, ArgumentsOutsideTheirRangesAreRejectedBeforeAnyFileIsMade) {
  const fs::path folder = makeScratchFolder();
  struct Case {
    std::int64_t width, height, fps, frameCount;
    const char* argument;
  };
  const Case cases[] = {
      {0, 1920, 60, 90, "width"},
      {-1080, 1920, 60, 90, "width"},
      {1080, 0, 60, 90, "height"},
      {1080, -1, 60, 90, "height"},
      {1080, 1920, 0, 90, "fps"},
      {1080, 1920, -60, 90, "fps"},
      {1080, 1920, std::int64_t{1} << 31, 90, "fps"},
      {1080, 1920, 60, -1, "frameCount"},
  };
  for (const Case& c : cases) {
    ReelExportRequest request{.width = c.width,
                              .height = c.height,
                              .fps = c.fps,
                              .frameCount = c.frameCount,
                              .outputURL = folder / "bad.mp4"};
    try {
      NimbrelViralClipExporter::exportVerticalReel(request);
      ADD_FAILURE() << c.argument << " was accepted";
    } catch (const NimbrelViralClipError& e) {
      EXPECT_EQ(e.kind(), NimbrelViralClipError::Kind::invalidArgument);
      EXPECT_NE(e.description().find(c.argument), std::string::npos) << e.description();
    }
  }
  EXPECT_TRUE(filesIn(folder).empty());
  fs::remove_all(folder);
}

TEST(ReelExport, CancellationEndsAtTheNextFrameAndLeavesNoFile) {
  const fs::path folder = makeScratchFolder();
  std::stop_source stop;
  std::int64_t lastReported = 0;
  ReelExportRequest request{
      .width = 320, .height = 568, .frameCount = 600, .outputURL = folder / "cancelled.mp4"};
  EXPECT_THROW(NimbrelViralClipExporter::exportVerticalReel(request, stop.get_token(),
                                                            [&](std::int64_t done, std::int64_t) {
                                                              lastReported = done;
                                                              if (done >= 5) stop.request_stop();
                                                            }),
               NimbrelViralClipCancelled);
  EXPECT_GE(lastReported, 5);
  EXPECT_LT(lastReported, 600) << "stopped well before the end";
  EXPECT_TRUE(filesIn(folder).empty()) << "no partial file";
  fs::remove_all(folder);
}

TEST(ReelExport, WriterThatCannotOpenGivesTheWriterError) {
  const fs::path folder = makeScratchFolder();
  struct Case {
    const char* name;
    ReelExportRequest request;
  };
  const Case cases[] = {
      {"missing folder",
       {.width = 64, .height = 64, .frameCount = 2, .outputURL = folder / "none" / "reel.mp4"}},
      {"a folder as the output", {.width = 64, .height = 64, .frameCount = 2, .outputURL = folder}},
      {"beyond the largest HEVC picture",
       {.width = 20000, .height = 20000, .frameCount = 2, .outputURL = folder / "big.mp4"}},
  };
  for (const Case& c : cases) {
    try {
      NimbrelViralClipExporter::exportVerticalReel(c.request);
      ADD_FAILURE() << c.name << " succeeded";
    } catch (const NimbrelViralClipError& e) {
      EXPECT_EQ(e.kind(), NimbrelViralClipError::Kind::writerCreationFailed) << c.name;
      EXPECT_STREQ(e.what(), "Could not initialize hardware video writer.");
    }
  }
  EXPECT_TRUE(filesIn(folder).empty());
  fs::remove_all(folder);
}

// A file-size limit makes the writes fail part way: the error carries the system's reason, the
// partial file is removed and the old file at the output survives.
TEST(ReelExport, FailedWritesEndWithTheFinalizationErrorAndKeepTheOldFile) {
  const fs::path folder = makeScratchFolder();
  const fs::path out = folder / "reel.mp4";
  std::ofstream(out) << "an older file";
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 8 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string description;
  try {
    NimbrelViralClipExporter::exportVerticalReel({.frameCount = 90, .outputURL = out});
  } catch (const NimbrelViralClipError& e) {
    EXPECT_EQ(e.kind(), NimbrelViralClipError::Kind::finishFailed);
    description = e.description();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(description, "Video finalization failed: File too large");
  EXPECT_EQ(contentsOf(out), "an older file");
  EXPECT_EQ(filesIn(folder), std::vector<std::string>{"reel.mp4"});
  fs::remove_all(folder);
}

TEST(ReelExport, OddSizesKeepTheirExactSize) {
  const fs::path folder = makeScratchFolder();
  const auto receipt = NimbrelViralClipExporter::exportVerticalReel(
      {.width = 101, .height = 75, .frameCount = 3, .outputURL = folder / "odd.mp4"});
  const ReelFileProbe probe = probeReelFile(receipt.fileURL, {2});
  ASSERT_EQ(probe.error, "");
  EXPECT_EQ(probe.width, 101);
  EXPECT_EQ(probe.height, 75);
  EXPECT_EQ(probe.pixelFormat, "yuv444p");
  ASSERT_EQ(probe.frames.size(), 1u);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace nimbrel

namespace nimbrel {
namespace {

// Clips at the edges of the ranges still make files that read back with every frame.
TEST(ReelExport, ShortestClipsAndExtremeFrameRates) {
  const fs::path folder = makeScratchFolder();
  struct Case {
    std::int64_t fps, frameCount;
  };
  for (const Case c : {Case{60, 0}, Case{60, 1}, Case{60, 2}, Case{60, 3}, Case{1, 2},
                       Case{std::numeric_limits<std::int32_t>::max(), 2}}) {
    SCOPED_TRACE(::testing::Message() << c.frameCount << " frames at " << c.fps << " fps");
    const fs::path out = folder / "edge.mp4";
    try {
      const auto receipt = NimbrelViralClipExporter::exportVerticalReel(
          {.width = 64, .height = 96, .fps = c.fps, .frameCount = c.frameCount, .outputURL = out});
      const ReelFileProbe probe = probeReelFile(receipt.fileURL, {0});
      EXPECT_EQ(probe.packetPts.size(), static_cast<std::size_t>(c.frameCount));
      if (c.frameCount > 0) {
        EXPECT_EQ(probe.error, "");
        EXPECT_EQ(probe.timeBaseDen, c.fps);
        EXPECT_EQ(probe.packetPts.front(), 0);
        EXPECT_EQ(probe.frames.size(), 1u);
      } else {
        // No frames: the muxer writes a valid MP4 that holds no video track.
        EXPECT_GT(receipt.fileSizeBytes, 0);
      }
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_LE(filesIn(folder).size(), 1u);
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace nimbrel
