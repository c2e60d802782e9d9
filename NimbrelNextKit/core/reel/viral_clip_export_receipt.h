// What a finished reel export reports: where the file is, what was asked for, how big the file
// came out and how long the whole export took.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace nimbrel {

struct ViralClipExportReceipt {
  std::filesystem::path fileURL;  // the written file (a local path)
  std::int64_t width = 0;         // as requested
  std::int64_t height = 0;
  std::int64_t fps = 0;
  std::int64_t frameCount = 0;
  std::int64_t fileSizeBytes = 0;  // 0 when the size could not be read
  double encodeSeconds = 0;        // wall time of the whole export
  std::string codecName = "HEVC";

  double sizeKB() const { return static_cast<double>(fileSizeBytes) / 1024.0; }
  double durationSeconds() const;

  bool operator==(const ViralClipExportReceipt&) const = default;
};

// The one-line summary shown under "CLIP READY", for example
// "1080x1920 · 60 fps HEVC · 598 KB (2.31s)".
std::string receiptLine(const ViralClipExportReceipt& receipt);

}  // namespace nimbrel
