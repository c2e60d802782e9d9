#include "core/reel/viral_clip_export_receipt.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace nimbrel {

double ViralClipExportReceipt::durationSeconds() const {
  return static_cast<double>(frameCount) / static_cast<double>(std::max<std::int64_t>(fps, 1));
}

std::string receiptLine(const ViralClipExportReceipt& r) {
  // The codec name is a short fixed word; anything longer is cut rather than overflowing.
  char text[256];
  std::snprintf(text, sizeof text,
                "%" PRId64 "x%" PRId64 " \u00B7 %" PRId64 " fps %.32s \u00B7 %.0f KB (%.2fs)", r.width,
                r.height, r.fps, r.codecName.c_str(), r.sizeKB(), r.encodeSeconds);
  return text;
}

}  // namespace nimbrel
