// Renders a short portrait video ("reel") of one still snapshot on this machine and writes it as
// an HEVC-encoded MP4 file, with no upload: a slow zoom and pan over the snapshot (or, without
// one, a drifting accent glow over a grid), a dark lower band, a growing progress bar and an
// edged badge.
//
//   ReelExportRequest request{.sourceSnapshot = snapshot};   // 1080 x 1920, 60 fps, 90 frames
//   ViralClipExportReceipt receipt = NimbrelViralClipExporter::exportVerticalReel(request);
//
// The call blocks until the file is written; run it off the interface thread. Frames are drawn
// on the calling thread while an encoder thread converts and encodes the ones before them.
#pragma once

#include <QImage>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "core/reel/nimbrel_viral_clip_error.h"
#include "core/reel/viral_clip_export_receipt.h"

namespace nimbrel {

struct ReelExportRequest {
  std::string title;     // accepted and not drawn
  std::string subtitle;  // accepted and not drawn
  std::array<double, 3> accentRGB{0.08, 0.88, 0.78};
  QImage sourceSnapshot;  // a null image means none
  std::int64_t width = 1080;
  std::int64_t height = 1920;
  std::int64_t fps = 60;
  std::int64_t frameCount = 90;
  // Where to write; none means a new "Nimbrel_Reel_XXXXXXXX.mp4" in the temporary directory. A
  // file already there is replaced once the new one is complete.
  std::optional<std::filesystem::path> outputURL;
};

// Called on the encoder thread each time a frame has been encoded and written.
using ReelExportProgress = std::function<void(std::int64_t framesDone, std::int64_t frameCount)>;

namespace NimbrelViralClipExporter {

// Throws NimbrelViralClipError (arguments out of range before anything is made; the writer, the
// frame memory or the finished file failing) or NimbrelViralClipCancelled when `stop` is
// triggered: the export then ends at the next frame and leaves no partial file.
ViralClipExportReceipt exportVerticalReel(const ReelExportRequest& request, std::stop_token stop = {},
                                          const ReelExportProgress& progress = {});

// A new "Nimbrel_Reel_" + 8 upper-case hexadecimal digits + ".mp4" in the user's temporary
// directory ($TMPDIR, else /tmp).
std::filesystem::path newReelFileLocation();

}  // namespace NimbrelViralClipExporter

}  // namespace nimbrel
